// The seven text drop files and the choice of reader by BBS type.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "pc/dos.h"
#include "tests/support/args.h"
#include "tests/support/test_machine.h"

namespace {

// Fields a drop file may set, with the values of a fresh CallContext.
struct Caller {
    // Port 0 goes with a local call, for example when DOOR.SYS says COM0: or its first line is too
    // short to hold a number.
    int16_t port = 0;
    int32_t baud = 0;
    // Formats without an alias of their own give the name for both fields.
    std::string user_name, alias;
    int16_t security = 0;
    // Counted in minutes; a format that stores seconds is converted by its reader.
    int16_t time_limit = 60;
    // 1 means the caller can show ANSI colour.
    int16_t ansi_enabled = 1;
};

void expect_caller(const Caller& want) {
    // Failures are reported at the lines of this function, so callers that loop over a table use
    // SCOPED_TRACE to show which row was meant. Turning the character fields into strings compares
    // their text, not their addresses.
    EXPECT_EQ(call_context.port, want.port);
    EXPECT_EQ(call_context.baud, want.baud);
    EXPECT_EQ(std::string(call_context.user_name), want.user_name);
    EXPECT_EQ(std::string(call_context.alias), want.alias);
    EXPECT_EQ(call_context.security, want.security);
    EXPECT_EQ(call_context.time_limit, want.time_limit);
    EXPECT_EQ(call_context.ansi_enabled, want.ansi_enabled);
}

// `count` lines, line n taken from `values` or a filler the readers skip.
std::string drop_lines(int count, const std::map<int, std::string>& values, const char* end = "\r\n") {
    std::string out;
    // Counting starts at 1 to agree with the line numbers used as keys in the maps below.
    for (int n = 1; n <= count; ++n) {
        const auto it = values.find(n);
        // The filler carries its line number, so a reader that is off by one line picks up text
        // that differs from the expected value.
        out += it != values.end() ? it->second : "filler " + std::to_string(n);
        out += end;
    }
    return out;
}

// A caller as each BBS family writes it, from the readers' line tables.
std::map<int, std::string> door_sys_lines() {
    return {{1, "COM2:"}, {2, "2400"}, {10, "JOHN DOE"}, {15, "20"}, {19, "45"}, {20, "GR"}, {36, "Johnny"}};
}
std::map<int, std::string> dorinfo_lines() {
    return {{4, "COM1"}, {5, "2400 BAUD,N,8,1"}, {7, "JOHN"}, {8, "DOE"}, {10, "1"}, {11, "30"}, {12, "50"}};
}
std::map<int, std::string> callinfo_lines() {
    return {{1, "JOHN DOE"}, {2, "4"}, {4, "25"}, {5, "40"}, {6, "COLOR"}, {29, "COM3"}};
}
std::map<int, std::string> sfdoors_lines() {
    return {{2, "JOHN DOE"}, {5, "9600"}, {6, "2"}, {7, "35"}, {10, "TRUE"}, {11, "15"}};
}
std::map<int, std::string> chain_lines() {
    return {{2, "Johnny"}, {3, "JOHN DOE"}, {11, "50"}, {14, "1"}, {16, "3599"}, {20, "14400"}, {21, "1"}};
}
std::map<int, std::string> tribbs_lines() {
    return {{2, "JOHN DOE"}, {4, "10"}, {6, "Y"}, {7, "55"}, {12, "4"}, {13, "28800"}, {19, "The Alias"}};
}

std::map<int, std::string> door32_lines() {
    return {{1, "2"}, {2, "7"}, {3, "38400"}, {4, "Some BBS 1.0"}, {5, "12"}, {6, "JOHN DOE"},
            {7, "Johnny"}, {8, "30"}, {9, "42"}, {10, "1"}, {11, "3"}};
}

// The map is passed by value, so the change stays in the returned copy and calls can be nested to
// replace several lines, as in with(with(callinfo_lines(), 2, "5"), 6, "MONO").
std::map<int, std::string> with(std::map<int, std::string> lines, int n, const std::string& value) {
    lines[n] = value;
    return lines;
}

// Each test stores a drop file in the test directory, calls configure and then read_drop_file.
// That order matters: configure fills bbs_type and call_context.drop_path, from which the reader
// is chosen and the file is found. call_reset has to come before configure, or it would clear the
// path again.
class DropFileTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        call_reset();
    }
    // Configuration lines 1-5 as call set-up reads them, so the drop path
    // is upper-cased and ends in a backslash as in a real start.
    void configure(const std::string& type, const std::string& path) {
        // Five lines are the least the configuration may have. The locked rate on the fifth is 0
        // in all these tests.
        write_file("node.cfg", type + "\r\n" + path + "\r\nBBS\r\nSysop\r\n0\r\n");
        test::Args args{"MARQUEL2", "node.cfg"};
        // The type comes back upper-cased, which is how keywords in mixed case reach their reader.
        bbs_type = read_call_config(args.argc(), args.argv()).bbs_type;
    }
    // The directory's name is in lower case while the drop path is upper-cased, so the tests that
    // use it also check that files are found regardless of case.
    std::string drop_dir() const { return dir.string() + "/node1"; }
    // Gives the path as the door prints it: a directory /tmp/t would give "/TMP/T/NODE1\". It is
    // for comparing messages, not for opening files.
    std::string dos_drop_path() const {
        std::string p = drop_dir() + "\\";
        upper_case(p);
        return p;
    }
    // Set by configure; read_drop_file must not be called with it before that.
    std::string bbs_type;
};

// One drop file that must be read successfully, with the caller it has to produce.
struct ReaderCase {
    const char* what;
    const char* type;       // configuration line 1
    const char* file;       // as the BBS stored it
    std::string contents;
    Caller want;
};

TEST_F(DropFileTest, EachBbsTypeReadsItsFileFromALowerCaseDirectory) {
    // Longer than the 80 characters that a name or alias field holds, so 80 are expected back.
    const std::string name100(100, 'N');
    // Files longer than needed are accepted, such as the DOOR.SYS of 52 lines, and so are bare
    // line feeds or a mix of line ends. Each wanted caller lists port, rate, name, alias,
    // security, minutes and colour, in the order of the fields of Caller.
    const ReaderCase cases[] = {
        {"DOOR.SYS", "GAP", "door.sys", drop_lines(36, door_sys_lines()),
         {2, 2400, "JOHN DOE", "Johnny", 20, 45, 1}},
        {"DOOR.SYS in mixed case, LF only, 52 lines", "gap", "Door.Sys", drop_lines(52, door_sys_lines(), "\n"),
         {2, 2400, "JOHN DOE", "Johnny", 20, 45, 1}},
        {"DOOR.SYS with COM0: and a rate is local", "Gap", "DOOR.SYS",
         drop_lines(36, with(door_sys_lines(), 1, "COM0:")), {0, 0, "JOHN DOE", "Johnny", 20, 45, 1}},
        {"DOOR.SYS gr in lower case", "GAP", "door.sys", drop_lines(36, with(door_sys_lines(), 20, "gr")),
         {2, 2400, "JOHN DOE", "Johnny", 20, 45, 0}},
        {"DOOR.SYS NG", "GAP", "door.sys", drop_lines(36, with(door_sys_lines(), 20, "NG")),
         {2, 2400, "JOHN DOE", "Johnny", 20, 45, 0}},
        {"DOOR.SYS GR with a trailing blank", "GAP", "door.sys", drop_lines(36, with(door_sys_lines(), 20, "GR ")),
         {2, 2400, "JOHN DOE", "Johnny", 20, 45, 0}},
        {"DOOR.SYS 100-character name", "GAP", "door.sys", drop_lines(36, with(door_sys_lines(), 10, name100)),
         {2, 2400, std::string(80, 'N'), "Johnny", 20, 45, 1}},
        {"DOOR.SYS short COM line", "GAP", "door.sys", drop_lines(36, with(door_sys_lines(), 1, "CO")),
         {0, 0, "JOHN DOE", "Johnny", 20, 45, 1}},
        {"DORINFO1.DEF", "rbbs", "dorinfo1.def", drop_lines(12, dorinfo_lines()),
         {1, 2400, "JOHN DOE", "JOHN DOE", 30, 50, 1}},
        {"DORINFO1.DEF with an empty last name", "RBBS", "dorinfo1.def",
         drop_lines(12, with(dorinfo_lines(), 8, "")), {1, 2400, "JOHN ", "JOHN ", 30, 50, 1}},
        {"DORINFO1.DEF mixed line ends", "RBBS", "DORINFO1.DEF",
         "a\nb\r\nc\nCOM1\r\n2400 BAUD,N,8,1\nx\r\nJOHN\nDOE\r\ny\n0\r\n30\n50", {1, 2400, "JOHN DOE", "JOHN DOE", 30, 50, 0}},
        {"CALLINFO.BBS rate code 4", "Wc", "callinfo.bbs", drop_lines(35, callinfo_lines()),
         {3, 19200, "JOHN DOE", "JOHN DOE", 25, 40, 1}},
        {"CALLINFO.BBS rate code 7", "WC", "callinfo.bbs", drop_lines(35, with(callinfo_lines(), 2, "7")),
         {3, 0, "JOHN DOE", "JOHN DOE", 25, 40, 1}},
        {"CALLINFO.BBS rate code 0", "WC", "callinfo.bbs", drop_lines(35, with(callinfo_lines(), 2, "0")),
         {3, 2400, "JOHN DOE", "JOHN DOE", 25, 40, 1}},
        {"CALLINFO.BBS rate code 5, MONO", "WC", "callinfo.bbs",
         drop_lines(35, with(with(callinfo_lines(), 2, "5"), 6, "MONO")), {3, 0, "JOHN DOE", "JOHN DOE", 25, 40, 0}},
        {"SFDOORS.DAT", "sF", "sfdoors.dat", drop_lines(24, sfdoors_lines()),
         {2, 9600, "JOHN DOE", "JOHN DOE", 15, 35, 1}},
        {"SFDOORS.DAT FALSE", "SF", "sfdoors.dat", drop_lines(24, with(sfdoors_lines(), 10, "FALSE")),
         {2, 9600, "JOHN DOE", "JOHN DOE", 15, 35, 0}},
        {"CHAIN.TXT 3599 seconds", "wwiv", "chain.txt", drop_lines(21, chain_lines()),
         {1, 14400, "JOHN DOE", "Johnny", 50, 59, 1}},
        {"CHAIN.TXT negative seconds round toward zero", "WWIV", "chain.txt",
         drop_lines(21, with(chain_lines(), 16, "-119")), {1, 14400, "JOHN DOE", "Johnny", 50, -1, 1}},
        {"CHAIN.TXT beyond 16 bits stays a time", "WWIV", "chain.txt",
         drop_lines(21, with(chain_lines(), 16, "40000")), {1, 14400, "JOHN DOE", "Johnny", 50, 666, 1}},
        {"TRIBBS.SYS alias differs from the name", "TriBBS", "tribbs.sys", drop_lines(19, tribbs_lines()),
         {4, 28800, "JOHN DOE", "The Alias", 10, 55, 1}},
        {"TRIBBS.SYS N", "TRIBBS", "tribbs.sys", drop_lines(19, with(tribbs_lines(), 6, "N")),
         {4, 28800, "JOHN DOE", "The Alias", 10, 55, 0}},
        {"DOOR32.SYS telnet", "DOOR32", "door32.sys", drop_lines(11, door32_lines()),
         {1, 38400, "JOHN DOE", "Johnny", 30, 42, 1}},
        {"DOOR32.SYS serial, LF only, in mixed case", "Door32", "Door32.Sys",
         drop_lines(11, with(door32_lines(), 1, "1"), "\n"), {1, 38400, "JOHN DOE", "Johnny", 30, 42, 1}},
        {"DOOR32.SYS comm type 0 is local", "door32", "DOOR32.SYS", drop_lines(11, with(door32_lines(), 1, "0")),
         {0, 0, "JOHN DOE", "Johnny", 30, 42, 1}},
        {"DOOR32.SYS rate 0 is local", "DOOR32", "door32.sys", drop_lines(11, with(door32_lines(), 3, "0")),
         {0, 0, "JOHN DOE", "Johnny", 30, 42, 1}},
        {"DOOR32.SYS ASCII", "DOOR32", "door32.sys", drop_lines(11, with(door32_lines(), 10, "0")),
         {1, 38400, "JOHN DOE", "Johnny", 30, 42, 0}},
        {"DOOR32.SYS AVATAR", "DOOR32", "door32.sys", drop_lines(11, with(door32_lines(), 10, "2")),
         {1, 38400, "JOHN DOE", "Johnny", 30, 42, 1}},
        {"DOOR32.SYS RIP", "DOOR32", "door32.sys", drop_lines(11, with(door32_lines(), 10, "3")),
         {1, 38400, "JOHN DOE", "Johnny", 30, 42, 1}},
        {"DOOR32.SYS MaxGraphics", "DOOR32", "door32.sys", drop_lines(11, with(door32_lines(), 10, "4")),
         {1, 38400, "JOHN DOE", "Johnny", 30, 42, 1}},
        {"DOOR32.SYS control characters in the names", "DOOR32", "door32.sys",
         drop_lines(11, with(with(door32_lines(), 6, "JOHN\x1b[2J"), 7, "\x07Jo\x7F")),
         {1, 38400, "JOHN?[2J", "?Jo?", 30, 42, 1}},
        {"DOOR32.SYS 100-character alias", "DOOR32", "door32.sys", drop_lines(11, with(door32_lines(), 7, name100)),
         {1, 38400, "JOHN DOE", std::string(80, 'N'), 30, 42, 1}},
        {"DOOR32.SYS with an empty alias", "DOOR32", "door32.sys", drop_lines(11, with(door32_lines(), 7, "")),
         {1, 38400, "JOHN DOE", "", 30, 42, 1}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // File names differ in case from row to row, so a leftover DOOR.SYS could be found in
        // place of the door.sys of the next row.
        std::filesystem::remove_all(drop_dir());
        // A field that a reader failed to set would otherwise still hold the value of the row
        // before and could pass unnoticed.
        call_reset();
        write_file(std::string("node1/") + c.file, c.contents);
        configure(c.type, drop_dir());
        read_drop_file(bbs_type);
        expect_caller(c.want);
        // The reader has to close the drop file once it has what it needs.
        EXPECT_FALSE(call_setup.file.is_open());
        EXPECT_EQ(console.output, "");
    }
}

// Names come from the BBS, which may let callers choose them freely: the
// control characters in them (an OSC clipboard write here) never reach the
// call's record, while code page 437 graphics do.
TEST_F(DropFileTest, ControlCharactersInNamesAndAliasesBecomeAStandIn) {
    // Holds an escape, a bell, a tab, a delete, a carriage return and a 0x01, along with 0x89,
    // which is a graphic character. The carriage return has no line feed after it, so it belongs
    // to the name and does not end the line.
    const std::string hostile = "Zo\x89\x1b]52;c;ZXZpbA==\x07\t\x7f\rx\x01";
    // Replacement is one for one, so the length stays the same: bell, tab, delete and carriage
    // return turn into the four question marks in a row. 0x89 passes unchanged.
    const std::string shown = "Zo\x89?]52;c;ZXZpbA==????x?";
    const std::string alias = "\x1b[2JAl";
    // One row for each of the six formats other than DOOR32.SYS, whose names are covered by the
    // table in the test above. For DORINFO1.DEF both parts of the name carry control characters,
    // and the alias is the same joined text.
    const ReaderCase cases[] = {
        {"DOOR.SYS", "GAP", "door.sys", drop_lines(36, with(with(door_sys_lines(), 10, hostile), 36, alias)),
         {2, 2400, shown, "?[2JAl", 20, 45, 1}},
        {"DORINFO1.DEF", "RBBS", "dorinfo1.def", drop_lines(12, with(with(dorinfo_lines(), 7, hostile), 8, alias)),
         {1, 2400, shown + " ?[2JAl", shown + " ?[2JAl", 30, 50, 1}},
        {"CALLINFO.BBS", "WC", "callinfo.bbs", drop_lines(35, with(callinfo_lines(), 1, hostile)),
         {3, 19200, shown, shown, 25, 40, 1}},
        {"SFDOORS.DAT", "SF", "sfdoors.dat", drop_lines(24, with(sfdoors_lines(), 2, hostile)),
         {2, 9600, shown, shown, 15, 35, 1}},
        {"CHAIN.TXT", "WWIV", "chain.txt", drop_lines(21, with(with(chain_lines(), 3, hostile), 2, alias)),
         {1, 14400, shown, "?[2JAl", 50, 59, 1}},
        {"TRIBBS.SYS", "TRIBBS", "tribbs.sys", drop_lines(19, with(with(tribbs_lines(), 2, hostile), 19, alias)),
         {4, 28800, shown, "?[2JAl", 10, 55, 1}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(drop_dir());
        call_reset();
        write_file(std::string("node1/") + c.file, c.contents);
        configure(c.type, drop_dir());
        read_drop_file(bbs_type);
        expect_caller(c.want);
    }
}

TEST_F(DropFileTest, ADosDrivePathIsFoundThroughTheDriveMap) {
    // Drives are counted from 0 for A:, so 2 is C:, which now stands for the test directory.
    map_drives({{2, dir.string()}});
    // The file is stored under lower-case names below that directory, while the door asks for
    // C:\BBS\NODE1\DOOR.SYS.
    write_file("bbs/node1/door.sys", drop_lines(36, door_sys_lines()));
    configure("GAP", "c:\\bbs\\node1");
    EXPECT_STREQ(call_context.drop_path, "C:\\BBS\\NODE1\\");
    read_drop_file(bbs_type);
    // The recorded name is the DOS path, not the host path that the drive map leads to, so
    // messages show what the sysop configured.
    EXPECT_EQ(call_setup.current_file_name, "C:\\BBS\\NODE1\\DOOR.SYS");
    expect_caller({2, 2400, "JOHN DOE", "Johnny", 20, 45, 1});
}

TEST_F(DropFileTest, Door32KeepsTheCommTypeAndHandleForTheHandOver) {
    // Kind and handle are kept as the file gives them even when the call counts as local: telnet
    // with handle 9 and rate 0 still yields 2 and 9, but port 0.
    const struct {
        const char* what;
        const char* type, *handle, *baud;
        int16_t comm_type;
        int32_t comm_handle;
        int16_t port;
    } cases[] = {
        {"telnet socket 7", "2", "7", "38400", 2, 7, 1},
        {"serial descriptor 12", "1", "12", "19200", 1, 12, 1},
        {"local keeps what the file says", "0", "0", "0", 0, 0, 0},
        {"telnet with rate 0 is local but keeps the handle", "2", "9", "0", 2, 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(drop_dir());
        // Without the reset, the handle of one row could satisfy the next.
        call_reset();
        write_file("node1/door32.sys",
                   drop_lines(11, with(with(with(door32_lines(), 1, c.type), 2, c.handle), 3, c.baud)));
        configure("DOOR32", drop_dir());
        read_drop_file(bbs_type);
        EXPECT_EQ(call_context.comm_type, c.comm_type);
        EXPECT_EQ(call_context.comm_handle, c.comm_handle);
        EXPECT_EQ(call_context.port, c.port);
    }
}

TEST_F(DropFileTest, OtherDropFilesLeaveNoHandleToHandOver) {
    std::filesystem::create_directories(drop_dir());
    write_file("node1/door.sys", drop_lines(36, door_sys_lines()));
    configure("GAP", drop_dir());
    read_drop_file(bbs_type);
    // The caller in this DOOR.SYS is on COM2 at 2400, so even a remote call leaves both fields at
    // 0 when its format has no handle.
    EXPECT_EQ(call_context.comm_type, 0);
    EXPECT_EQ(call_context.comm_handle, 0);
}

// One start that must end with code 1, with the exact message it prints.
struct FailCase {
    const char* what;
    const char* type;
    const char* file;        // nullptr: no drop file
    std::string contents;
    std::string output;      // "@" stands for the upper-cased drop path
};

std::string expand(const std::string& pattern, const std::string& path) {
    std::string out;
    // The test directory is known only at run time, so the table holds "@" and the path is put in
    // here. Every other character is copied as it is.
    for (const char c : pattern) out += c == '@' ? path : std::string(1, c);
    return out;
}

TEST_F(DropFileTest, MissingAndShortFilesAndUnknownTypesStopTheDoor) {
    // Each short file has one line fewer than the shortest that is accepted, for example 35 for
    // DOOR.SYS and 10 for DOOR32.SYS. The rows with a bad type do have a complete door.sys, so the
    // type alone is the cause; the blank before GAP is not trimmed. Storing sfdoors.dat/x makes
    // sfdoors.dat a directory, which must count as not found.
    const FailCase cases[] = {
        {"no DOOR.SYS", "GAP", nullptr, "", "\xFE ERROR: @DOOR.SYS not found!\a\a\n"},
        {"DOOR.SYS of 35 lines", "GAP", "door.sys", drop_lines(35, door_sys_lines()),
         "\xFE Error reading file: @DOOR.SYS!\n\a\a"},
        {"DORINFO1.DEF of 11 lines", "RBBS", "dorinfo1.def", drop_lines(11, dorinfo_lines()),
         "\xFE Error reading file: @DORINFO1.DEF!\n\a\a"},
        {"CALLINFO.BBS of 34 lines", "WC", "callinfo.bbs", drop_lines(34, callinfo_lines()),
         "\xFE Error reading file: @CALLINFO.BBS!\n\a\a"},
        {"SFDOORS.DAT of 23 lines", "SF", "sfdoors.dat", drop_lines(23, sfdoors_lines()),
         "\xFE Error reading file: @SFDOORS.DAT!\n\a\a"},
        {"CHAIN.TXT of 20 lines", "WWIV", "chain.txt", drop_lines(20, chain_lines()),
         "\xFE Error reading file: @CHAIN.TXT!\n\a\a"},
        {"TRIBBS.SYS of 18 lines", "TRIBBS", "tribbs.sys", drop_lines(18, tribbs_lines()),
         "\xFE Error reading file: @TRIBBS.SYS!\n\a\a"},
        {"DOOR32.SYS of 10 lines", "DOOR32", "door32.sys", drop_lines(10, door32_lines()),
         "\xFE Error reading file: @DOOR32.SYS!\n\a\a"},
        {"no DOOR32.SYS", "DOOR32", "door.sys", drop_lines(36, door_sys_lines()),
         "\xFE ERROR: @DOOR32.SYS not found!\a\a\n"},
        {"no CHAIN.TXT", "WWIV", "door.sys", drop_lines(36, door_sys_lines()),
         "\xFE ERROR: @CHAIN.TXT not found!\a\a\n"},
        {"a directory is no drop file", "SF", "sfdoors.dat/x", "", "\xFE ERROR: @SFDOORS.DAT not found!\a\a\n"},
        {"blank before the type", " GAP", "door.sys", drop_lines(36, door_sys_lines()),
         "\xFE Invalid BBS type  GAP!\a\a\n"},
        {"DOORSYS", "DOORSYS", "door.sys", drop_lines(36, door_sys_lines()), "\xFE Invalid BBS type DOORSYS!\a\a\n"},
        {"an empty type", "", "door.sys", drop_lines(36, door_sys_lines()), "\xFE Invalid BBS type !\a\a\n"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(drop_dir());
        // Rows without a file still need the directory to exist, so that only the file is missing.
        std::filesystem::create_directories(drop_dir());
        call_reset();
        if (c.file != nullptr) write_file(std::string("node1/") + c.file, c.contents);
        configure(c.type, drop_dir());
        // Each of these ends the process, so the reader runs in a child.
        const test::ChildResult r = test::run_in_child([&] { read_drop_file(bbs_type); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output, expand(c.output, dos_drop_path()));
    }
}

TEST_F(DropFileTest, ADropFileThatExistsButWillNotOpenSaysSo) {
    // Names that exist as written, so that finding them needs no descriptor.
    map_drives({{2, dir.string()}});
    write_file("NODE1/DOOR.SYS", drop_lines(36, door_sys_lines()));
    configure("GAP", "C:\\NODE1");
    const test::ChildResult r = test::run_in_child([&] {
        // Output once before the limit: a sanitizer's first check of a
        // virtual call may itself need a descriptor.
        pc::dos_write("");
        // No descriptor is left to open the file with; it can still be seen.
        const int next = ::dup(0);
        ::close(next);
        // dup returns the lowest free descriptor. With 0 to 4 open it gives 5, and a limit of 5
        // then allows only numbers below 5, all of which are taken. Descriptors already open keep
        // working, so the message can still be written.
        const rlimit limit{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        read_drop_file(bbs_type);
    });
    EXPECT_EQ(r.exit_code, 1);
    // The wording differs from "not found", so the sysop can tell a file that cannot be opened
    // from one that is missing.
    EXPECT_EQ(r.output, "\xFE ERROR opening file: C:\\NODE1\\DOOR.SYS!\a\a\n");
}

TEST_F(DropFileTest, EveryKeywordOfTheTableInMixedCaseFindsItsFile) {
    // Lists the eight type keywords with the file each one must lead to. PCB occurs only here; the
    // tables above do not read a PCBOARD.SYS.
    const struct {
        const char* type;
        const char* file;
    } keywords[] = {{"gAp", "DOOR.SYS"},       {"pCb", "PCBOARD.SYS"},   {"Sf", "SFDOORS.DAT"},
                    {"rBbS", "DORINFO1.DEF"},  {"wC", "CALLINFO.BBS"},   {"tRiBbS", "TRIBBS.SYS"},
                    {"WwIv", "CHAIN.TXT"},     {"dOoR32", "DOOR32.SYS"}};
    for (const auto& k : keywords) {
        SCOPED_TRACE(k.type);
        // No drop file is ever stored in this test, so each keyword must end in the "not found"
        // message, which names the file looked for. A keyword that was not recognised would print
        // the invalid type message instead.
        std::filesystem::create_directories(drop_dir());
        call_reset();
        configure(k.type, drop_dir());
        // Which file the reader looks for shows in its message.
        const test::ChildResult r = test::run_in_child([&] { read_drop_file(bbs_type); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output, "\xFE ERROR: " + dos_drop_path() + k.file + " not found!\a\a\n");
    }
}

}  // namespace
