// The "Config File Setup" form: its screen, the focus moves and the file it
// writes, byte for byte.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/setup_app/setup_fixture.h"

namespace {

using namespace setup_test;
using namespace setup_test::keys;

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

class ConfigForm : public SetupTest {
protected:
    // Into the form, choosing BBS type item `pick` (0: Esc in the list).
    void open_form(char pick) {
        type({enter});
        if (pick != 0) {
            type(std::string(1, pick));
            type({enter});
        } else {
            type({esc});
        }
    }
};

TEST_F(ConfigForm, DrawsItsLabelsFieldsAndButtons) {
    open_form('3');
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(0, 31, "Config File Setup", 0x1E));
    EXPECT_TRUE(r.shows(4, 7, "BBS File Type:", 0x1E));
    EXPECT_TRUE(r.shows(4, 22, "PCBOARD  ", 0x1E));
    const struct { const char* label; int row, col, field_col, length; } fields[] = {
        {"Path to Drop File:", 6, 7, 26, 40},
        {"BBS Name:", 8, 7, 17, 40},
        {"Sysop Name:", 10, 7, 19, 40},
        {"Locked Baud Rate (0 If Not Locked):", 12, 7, 43, 6},
        {"Alias Support (Y/N):", 14, 7, 28, 1},
        {"Date Support (<F>ull/<S>hort/<N>umbers):", 14, 33, 74, 1},
        {"Minimum Security To Write Message:", 16, 7, 42, 4},
        {"Minimum Security To Read Messages:", 18, 7, 42, 4},
        {"Minimum Security To Delete Data File:", 20, 7, 46, 4},
    };
    for (const auto& f : fields) {
        EXPECT_TRUE(r.shows(f.row, f.col, f.label, 0x1E)) << f.label;
        EXPECT_TRUE(r.shows(f.row, f.field_col, std::string(static_cast<std::size_t>(f.length), '\xB2'), 0x02))
            << f.label;
    }
    EXPECT_TRUE(r.shows(22, 7, "Data File:", 0x1E));
    EXPECT_TRUE(r.shows(22, 18, "MARQUEL2.DAT", 0x4E));
    EXPECT_TRUE(r.shows(22, 37, "Save As:", 0x1E));
    EXPECT_TRUE(r.shows(22, 47, "MARQUEL1.CFG", 0x4E));
    EXPECT_TRUE(r.shows(23, 23, "    OK    ", 0x74));
    EXPECT_TRUE(r.shows(23, 45, "  Cancel  ", 0x74));
    // The focus on the drop file path, the cursor at its start.
    EXPECT_EQ(r.cursor_row, 6);
    EXPECT_EQ(r.cursor_col, 26);
    EXPECT_TRUE(r.cursor_visible);
    EXPECT_TRUE(r.shows(24, 70, "INS", 0x70));
}

TEST_F(ConfigForm, ThePickListOpensOverTheForm) {
    type({enter});
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(3, 20, "\xC9", 0x70));
    EXPECT_TRUE(r.shows(11, 32, "\xBC", 0x70));
    EXPECT_TRUE(r.shows(4, 22, "DOOR.SYS ", 0x31));
    EXPECT_TRUE(r.shows(10, 22, "WWIV     ", 0x70));
}

struct FileCase {
    const char* name;
    std::vector<uint16_t> keys;  // after the form opened
    std::string typed;           // then typed (with \t for Tab, \r for Enter)
    std::string file;            // the file written
    std::string bytes;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ConfigFiles : public ConfigForm, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ConfigFiles, AreWrittenLineForLine) {
    const FileCase& c = GetParam();
    type({enter});
    for (const uint16_t k : c.keys) script.keys.push_back(k);
    for (const char ch : c.typed) script.keys.push_back(ch == '\t' ? tab : ch == '\r' ? enter : static_cast<uint8_t>(ch));
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_EQ(read_file(c.file), c.bytes);
    // The form is left: title screen and Setup drop-down again.
    EXPECT_TRUE(r.shows(0, 32, "Marquel/2 Setup", 0x1E));
    EXPECT_TRUE(r.shows(3, 15, " Setup Door    ", 0x31));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConfigFiles,
    ::testing::Values(
        // Item 3 and OK at once: PCB, nine empty lines, the data file.
        FileCase{"PcboardAndNothingElse", {'3', enter}, std::string(11, '\t') + "\r", "MARQUEL1.CFG",
                 crlf_lines({"PCB", "", "", "", "", "", "", "", "", "", "MARQUEL2.DAT"})},
        FileCase{"EscInThePickListIsDoorSys", {esc}, std::string(11, '\t') + "\r", "MARQUEL1.CFG",
                 crlf_lines({"GAP", "", "", "", "", "", "", "", "", "", "MARQUEL2.DAT"})},
        FileCase{"F10InThePickListIsDoorSys", {'7', f10}, std::string(11, '\t') + "\r", "MARQUEL1.CFG",
                 crlf_lines({"GAP", "", "", "", "", "", "", "", "", "", "MARQUEL2.DAT"})},
        FileCase{"HotKeyLetters", {'v', enter}, std::string(11, '\t') + "\r", "MARQUEL1.CFG",
                 crlf_lines({"WWIV", "", "", "", "", "", "", "", "", "", "MARQUEL2.DAT"})},
        FileCase{"UpWrapsToTheLastItem", {up, up, enter}, std::string(11, '\t') + "\r", "MARQUEL1.CFG",
                 crlf_lines({"RBBS", "", "", "", "", "", "", "", "", "", "MARQUEL2.DAT"})},
        // Every field, Enter moving on like Tab; read level before write level
        // in the file, date style on line 10; letters kept in their case.
        FileCase{"EveryFieldInFileOrder",
                 {'5', enter},
                 "C:\\BBS\\NODE1\rMy BBS\rThe Sysop\r19200\ry\rs\r20\r10\r99\r\t\t\r",
                 "MARQUEL1.CFG",
                 crlf_lines({"WC", "C:\\BBS\\NODE1", "My BBS", "The Sysop", "19200", "y", "10", "20", "99", "s",
                             "MARQUEL2.DAT"})},
        // Digits fields take digits only.
        FileCase{"DigitsOnlyInNumberFields", {'2', enter}, "\t\t\t1x2\t\t\t3-4\t5\t6\t\t\t\r", "MARQUEL1.CFG",
                 crlf_lines({"TRIBBS", "", "", "", "12", "", "5", "34", "6", "", "MARQUEL2.DAT"})},
        FileCase{"CodePage437TextAsTyped", {'4', enter}, "\t\x8E\x99\xE1 Board\t\t\t\t\t\t\t\t\t\t\r", "MARQUEL1.CFG",
                 crlf_lines({"SF", "", "\x8E\x99\xE1 Board", "", "", "", "", "", "", "", "MARQUEL2.DAT"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigForm, SaveAsAndDataFileNamesCanBeChanged) {
    open_form('1');
    type(std::string(9, '\t'));  // to the data file
    type_n(del, 12);
    type("BOARD.DAT\t");
    type_n(del, 12);
    type("NODE2.CFG\t\r");
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_FALSE(exists("MARQUEL1.CFG"));
    EXPECT_EQ(read_file("NODE2.CFG"), crlf_lines({"GAP", "", "", "", "", "", "", "", "", "", "BOARD.DAT"}));
}

TEST_F(ConfigForm, AnExistingFileIsReplaced) {
    write_file("MARQUEL1.CFG", crlf_lines({"PCB", "C:\\OLD\\PATH\\THAT\\IS\\LONG", "x", "x", "x", "x", "x", "x",
                                           "x", "x", "x", "extra", "lines"}));
    open_form('6');
    type(std::string(11, '\t') + "\r");
    ASSERT_EQ(run_setup().exit_code, keys_used_up);
    EXPECT_EQ(read_file("MARQUEL1.CFG"), crlf_lines({"RBBS", "", "", "", "", "", "", "", "", "", "MARQUEL2.DAT"}));
}

// Ways out that write nothing.
TEST_F(ConfigForm, EscAndCancelLeaveWithoutAFile) {
    const std::vector<std::vector<uint16_t>> ways = {
        {esc},                                              // Esc in the first field
        {tab, tab, tab, tab, tab, esc},                     // Esc in the date style
        {tab, tab, tab, tab, tab, tab, tab, tab, tab, tab, tab, tab, enter},  // Enter on Cancel
        {tab, tab, tab, tab, tab, tab, tab, tab, tab, tab, tab, esc},         // Esc on OK
        {shift_tab, esc, esc},                              // back to the pick list, then Esc there and in a field
    };
    for (const auto& way : ways) {
        open_form('3');
        for (const uint16_t k : way) script.keys.push_back(k);
        const Shot r = run_setup();
        ASSERT_EQ(r.exit_code, keys_used_up);
        EXPECT_TRUE(r.shows(0, 32, "Marquel/2 Setup", 0x1E));
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

TEST_F(ConfigForm, TheFocusWrapsBothWays) {
    // Shift-Tab in the drop path and Tab from Cancel both land on the pick
    // list, which opens again.
    for (const auto& way : {std::vector<uint16_t>{shift_tab}, std::vector<uint16_t>(13, tab)}) {
        open_form('3');
        for (const uint16_t k : way) script.keys.push_back(k);
        const Shot r = run_setup();
        ASSERT_EQ(r.exit_code, keys_used_up);
        EXPECT_TRUE(r.shows(4, 22, "DOOR.SYS ", 0x31));
        EXPECT_TRUE(r.shows(23, 23, "    OK    ", 0x74));
        EXPECT_TRUE(r.shows(23, 45, "  Cancel  ", 0x74));
    }
    // Shift-Tab from the Save As field's neighbour: OK, then back to Save As.
    open_form('3');
    type(std::string(11, '\t'));
    Shot r = run_setup();
    EXPECT_TRUE(r.shows(23, 23, ">>> OK <<<", 0x74));
    EXPECT_FALSE(r.cursor_visible);
    open_form('3');
    type(std::string(11, '\t'));
    type({shift_tab});
    r = run_setup();
    EXPECT_TRUE(r.shows(23, 23, "    OK    ", 0x74));
    EXPECT_EQ(r.cursor_row, 22);
    EXPECT_EQ(r.cursor_col, 47);
    // An extended key on a button that means nothing there: the same stop.
    open_form('3');
    type(std::string(12, '\t'));
    type({f1, up});
    r = run_setup();
    EXPECT_TRUE(r.shows(23, 45, ">>Cancel<<", 0x74));
}

TEST_F(ConfigForm, TheDateStylesShowBesideTheirField) {
    open_form('3');
    type(std::string(5, '\t'));
    Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(9, 55, "\xC9", 0x1E));
    EXPECT_TRUE(r.shows(10, 57, "FULL = JANUARY 1", 0x1E));
    EXPECT_TRUE(r.shows(11, 57, "SHORT = JAN 1", 0x1E));
    EXPECT_TRUE(r.shows(12, 57, "NUMBERS = 01-01", 0x1E));
    EXPECT_EQ(r.cursor_row, 14);
    EXPECT_EQ(r.cursor_col, 74);
    // Gone once the field is left: the sysop name's strip shows again.
    open_form('3');
    type(std::string(6, '\t'));
    r = run_setup();
    EXPECT_TRUE(r.shows(10, 19, std::string(40, '\xB2'), 0x02));
    EXPECT_TRUE(r.shows(12, 55, std::string(20, ' '), 0x1E));
}

TEST_F(ConfigForm, WithoutASaveAsNameNothingIsWritten) {
    open_form('3');
    type(std::string(10, '\t'));
    type_n(del, 12);
    type("\t\r");
    Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // The Save As field was redrawn over part of the message on re-entry.
    EXPECT_TRUE(r.shows(22, 38, "<--YOU NE", 0x1E));
    EXPECT_TRUE(r.shows(22, 59, "ME", 0x1E));
    EXPECT_EQ(r.cursor_row, 22);
    EXPECT_EQ(r.cursor_col, 47);
    // A name typed then is used.
    open_form('3');
    type(std::string(10, '\t'));
    type_n(del, 12);
    type("\t\rA.CFG\t\r");
    r = run_setup();
    EXPECT_EQ(read_file("A.CFG"), crlf_lines({"PCB", "", "", "", "", "", "", "", "", "", "MARQUEL2.DAT"}));
}

// The message stays whole beside the field that is entered again, on two
// rows; after the empty-name message it takes that one's remains away, and
// the other way round.
TEST_F(ConfigForm, AFileThatCannotBeCreatedIsReportedOnTheForm) {
    open_form('3');
    type(std::string(10, '\t'));
    type_n(del, 12);
    type("NODIR\\A.CFG\t\r");
    Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_TRUE(r.shows(22, 37, "Save As:  ", 0x1E));
    EXPECT_TRUE(r.shows(22, 47, "NODIR\\A.CFG", 0x4E));
    EXPECT_TRUE(r.shows(22, 58, "\xB2", 0x02)) << "the field's strip ends where the message begins";
    EXPECT_TRUE(r.shows(22, 59, "<--UNABLE TO", 0x1E));
    EXPECT_TRUE(r.shows(23, 62, "WRITE FILE", 0x1E));
    EXPECT_TRUE(r.shows(23, 45, "  Cancel  ", 0x74));
    EXPECT_EQ(r.cursor_row, 22);
    EXPECT_EQ(r.cursor_col, 47);

    // First no name, then one that cannot be written.
    open_form('3');
    type(std::string(10, '\t'));
    type_n(del, 12);
    type("\t\rNODIR\\B.CFG\t\r");
    r = run_setup();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_TRUE(r.shows(22, 37, "Save As:  ", 0x1E)) << "nothing is left of the empty-name message";
    EXPECT_TRUE(r.shows(22, 59, "<--UNABLE TO", 0x1E));
    EXPECT_TRUE(r.shows(23, 62, "WRITE FILE", 0x1E));

    // First a name that cannot be written, then none.
    open_form('3');
    type(std::string(10, '\t'));
    type_n(del, 12);
    type("NODIR\\C.CFG\t\r");
    type_n(del, 12);
    type("\t\r");
    r = run_setup();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_TRUE(r.shows(22, 38, "<--YOU NE", 0x1E));
    EXPECT_TRUE(r.shows(22, 59, "ME          ", 0x1E)) << "nothing is left of the other message";
    EXPECT_TRUE(r.shows(23, 62, "          ", 0x1E));
}

TEST_F(ConfigForm, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    const std::string old = crlf_lines({"PCB", "C:\\PCB", "x", "x", "0", "Y", "1", "2", "3", "F", "OLD.DAT"});
    write_file("MARQUEL1.CFG", old);
    open_form('6');
    type(std::string(11, '\t') + "\r");
    // The child may write only a few bytes to any file, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const Shot r = run_setup();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_EQ(read_file("MARQUEL1.CFG"), old);
    EXPECT_TRUE(r.shows(22, 59, "<--UNABLE TO", 0x1E));
    EXPECT_TRUE(r.shows(23, 62, "WRITE FILE", 0x1E));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1u) << "the half-written new file is gone";
}

}  // namespace
