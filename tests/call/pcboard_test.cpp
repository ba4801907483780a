// PCBOARD.SYS, the caller's USERS record, and strip_blanks.
#include <cstring>
#include <string>
#include <vector>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "tests/support/test_machine.h"

namespace {

// A PCBOARD.SYS with the fields the door reads.
struct Sys {
    // The defaults give a caller the door accepts, so a test case changes only the field it is
    // about.
    char graphics = 'Y';
    // Five characters, the width of the field; the leading blank must be stripped before the
    // number is compared.
    std::string rate = " 2400";
    std::string name = "JOHN DOE";
    int minutes = 45;
    // Stored as a character, so '1' is byte 31h.
    char port = '1';
    int record = 2;            // the caller's USERS record, 1 = first
    std::size_t size = 128;
    // Pads the name with NULs instead of blanks; the caller must be found either way.
    bool nul_padded = false;

    // Lays the fields over a filler at fixed 0-based offsets. The writes at 109 and 110 are
    // unconditional, so size must be at least 111.
    std::string bytes() const {
        std::string b(size, 'z');  // bytes the door does not interpret
        b[11] = graphics;
        // Adding five blanks and cutting to five pads a short rate and leaves a full one alone:
        // "Local" and "19200" fill the field with no blank behind them.
        b.replace(18, 5, (rate + std::string(5, ' ')).substr(0, 5));
        std::string padded = name + std::string(25, nul_padded ? '\0' : ' ');
        b.replace(84, 25, padded.substr(0, 25));
        // Low byte first: record 2 is stored as 02 00.
        b[23] = static_cast<char>(record & 0xFF);
        b[24] = static_cast<char>(record >> 8);
        // Also low byte first. 45 becomes 2D 00, and 0xFFFF becomes FF FF, which the door is
        // expected to read back as -1.
        b[109] = static_cast<char>(minutes & 0xFF);
        b[110] = static_cast<char>((minutes >> 8) & 0xFF);
        if (size > 125) b[125] = port;
        b.resize(size);
        return b;
    }
};

// Builds one 400-byte USERS record with the name in its first 25 bytes and the security level as a
// single byte at offset 107. The 'u' filler makes a read from a wrong offset show up, as 'u' is
// 117 and no case expects that level.
std::string user_record(const std::string& name, unsigned char security, char pad = ' ') {
    std::string r(400, 'u');
    r.replace(0, 25, (name + std::string(25, pad)).substr(0, 25));
    r[107] = static_cast<char>(security);
    return r;
}

// Joins the records with nothing between them, so record n starts at byte (n - 1) * 400.
std::string users(const std::vector<std::string>& records) {
    std::string out;
    for (const std::string& r : records) out += r;
    return out;
}

class PcboardTest : public test::MachineTest {
protected:
    // The drop path is in DOS form and upper case while the directory is created in lower case;
    // the tests rely on both naming the same place.
    void SetUp() override {
        MachineTest::SetUp();
        call_reset();
        set_text(call_context.drop_path, "NODE\\");
        std::filesystem::create_directories(dir / "node");
    }
    void files(const Sys& sys, const std::string& users_bytes) {
        write_file("node/pcboard.sys", sys.bytes());
        write_file("node/users", users_bytes);
    }
};

// The caller is the second record, which agrees with Sys's default record number of 2.
const std::string standard_users = users({user_record("SYSOP", 110), user_record("JOHN DOE", 20)});

struct SysCase {
    const char* what;
    Sys sys;
    std::string users;
    int16_t port;
    int32_t baud;
    // Expected in both user_name and alias.
    const char* name;
    int16_t ansi, security, time_limit;
};

// Returns a changed copy of the defaults. The parameter is a plain function pointer, so the
// lambdas passed here can't capture anything.
Sys sys_with(void (*change)(Sys&)) {
    Sys s;
    change(s);
    return s;
}

// Each row changes one thing and lists everything the door should then hold. The port is the
// character less '0': '1' gives 1 and 'A' gives 65 - 48 = 17. Names match regardless of case, as
// "john doe" shows. In the short-record case 800 + 399 bytes hold only two whole records, so
// number 3 falls back to the search by name and gives 20, not 99.
TEST_F(PcboardTest, FieldsAsATableOfCases) {
    const SysCase cases[] = {
        {"a padded rate", Sys{}, standard_users, 1, 2400, "JOHN DOE", 1, 20, 45},
        {"Local", sys_with([](Sys& s) { s.rate = "Local"; }), standard_users, 1, 0, "JOHN DOE", 1, 20, 45},
        {"19200 fills the field", sys_with([](Sys& s) { s.rate = "19200"; }), standard_users, 1, 19200, "JOHN DOE", 1,
         20, 45},
        {"graphics N", sys_with([](Sys& s) { s.graphics = 'N'; }), standard_users, 1, 2400, "JOHN DOE", 0, 20, 45},
        {"graphics 7", sys_with([](Sys& s) { s.graphics = '7'; }), standard_users, 1, 2400, "JOHN DOE", 0, 20, 45},
        {"port 0 and a name padded with NULs", sys_with([](Sys& s) { s.port = '0'; s.nul_padded = true; }),
         standard_users, 0, 2400, "JOHN DOE", 1, 20, 45},
        {"a port that is no digit", sys_with([](Sys& s) { s.port = 'A'; }), standard_users, 17, 2400, "JOHN DOE", 1,
         20, 45},
        {"minutes are signed", sys_with([](Sys& s) { s.minutes = 0xFFFF; }), standard_users, 1, 2400, "JOHN DOE", 1,
         20, -1},
        {"a 144-byte file", sys_with([](Sys& s) { s.size = 144; }), standard_users, 1, 2400, "JOHN DOE", 1, 20, 45},
        {"a name with blanks around it", sys_with([](Sys& s) { s.name = "  JOHN DOE"; }), standard_users, 1, 2400,
         "JOHN DOE", 1, 20, 45},
        // The user file is searched under the name as stored; the call keeps
        // it without its control characters.
        {"a name with control characters", sys_with([](Sys& s) { s.name = "EVE\x1b]0;pwn\x07\x7f"; }),
         users({user_record("SYSOP", 110), user_record("EVE\x1b]0;pwn\x07\x7f", 20)}), 1, 2400, "EVE?]0;pwn??", 1,
         20, 45},
        {"security 200 is unsigned", Sys{}, users({user_record("SYSOP", 110), user_record("JOHN DOE", 200)}), 1, 2400,
         "JOHN DOE", 1, 200, 45},
        // The numbered record names someone else: the first with the
        // caller's name counts, never the sysop's first record.
        {"record number of another caller", sys_with([](Sys& s) { s.record = 1; }),
         users({user_record("SYSOP", 110), user_record("JANE ROE", 90), user_record("john doe", 30, '\0')}), 1, 2400,
         "JOHN DOE", 1, 30, 45},
        {"record number 0", sys_with([](Sys& s) { s.record = 0; }), standard_users, 1, 2400, "JOHN DOE", 1, 20, 45},
        {"record number past the end", sys_with([](Sys& s) { s.record = 9; }), standard_users, 1, 2400, "JOHN DOE", 1,
         20, 45},
        // Two records carry the name; the numbered one wins over the first.
        {"numbered record among namesakes", sys_with([](Sys& s) { s.record = 3; }),
         users({user_record("JOHN DOE", 11), user_record("SYSOP", 110), user_record("John Doe", 33)}), 1, 2400,
         "JOHN DOE", 1, 33, 45},
        {"a short last record is no record", sys_with([](Sys& s) { s.record = 3; }),
         standard_users + user_record("JOHN DOE", 99).substr(0, 399), 1, 2400, "JOHN DOE", 1, 20, 45},
    };
    for (const SysCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for every case, so that a value left by the row before can't make this one pass.
        call_reset();
        set_text(call_context.drop_path, "NODE\\");
        files(c.sys, c.users);
        read_drop_file("PCB");
        EXPECT_EQ(call_context.port, c.port);
        EXPECT_EQ(call_context.baud, c.baud);
        EXPECT_STREQ(call_context.user_name, c.name);
        EXPECT_STREQ(call_context.alias, c.name);
        EXPECT_EQ(call_context.ansi_enabled, c.ansi);
        // Level 200 is byte C8h, which would come out as -56 if it were read as signed.
        EXPECT_EQ(call_context.security, c.security);
        EXPECT_EQ(call_context.time_limit, c.time_limit);
        EXPECT_FALSE(call_setup.file.is_open());
    }
}

struct PcbFail {
    const char* what;
    std::string sys;     // empty: no PCBOARD.SYS
    std::string users;   // "-": no USERS
    const char* output;
};

// The 127-byte file still contains every field, the last at offset 125, yet it is refused for
// being one byte short of 128. "JOHN DOE JR" must fail because the whole name field is compared,
// not just the caller's length.
TEST_F(PcboardTest, MissingShortAndUnmatchedFilesStopTheDoor) {
    const PcbFail cases[] = {
        {"no PCBOARD.SYS", "", standard_users, "\xFE ERROR: NODE\\PCBOARD.SYS not found!\a\a\n"},
        {"PCBOARD.SYS of 127 bytes", sys_with([](Sys& s) { s.size = 127; }).bytes(), standard_users,
         "\xFE Error reading file: NODE\\PCBOARD.SYS!\n\a\a"},
        {"USERS missing", Sys{}.bytes(), "-", "\xFE ERROR: NODE\\USERS not found!\a\a\n"},
        {"USERS empty", Sys{}.bytes(), "", "\xFE Error reading file: NODE\\USERS!\n\a\a"},
        {"the caller is in no record", Sys{}.bytes(), users({user_record("SYSOP", 110), user_record("JANE ROE", 20)}),
         "\xFE Error reading file: NODE\\USERS!\n\a\a"},
        {"the name only begins the same", Sys{}.bytes(), users({user_record("JOHN DOE JR", 20)}),
         "\xFE Error reading file: NODE\\USERS!\n\a\a"},
    };
    for (const PcbFail& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the files of the previous case would still be there, and "USERS missing"
        // would find one.
        std::filesystem::remove_all(dir / "node");
        std::filesystem::create_directories(dir / "node");
        if (!c.sys.empty()) write_file("node/PCBOARD.SYS", c.sys);
        if (c.users != "-") write_file("node/USERS", c.users);
        // read_drop_file ends the process on these errors, so it runs in a child whose exit code
        // and output can be examined.
        const test::ChildResult r = test::run_in_child([] { read_drop_file("PCB"); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output, c.output);
    }
}

// Only the space character counts as a blank: "\tx \t" keeps its inner space because tabs stand at
// both ends. A string of nothing but blanks becomes empty.
TEST(StripBlanks, RemovesLeadingAndTrailingBlanksOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"JOHN DOE                 ", "JOHN DOE"}, {"   2400", "2400"}, {"  a b  ", "a b"},
        {"\tx \t", "\tx \t"}, {"     ", ""}, {"", ""}, {"a", "a"}, {" a", "a"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        strip_blanks(s);
        EXPECT_EQ(s, c.out) << '"' << c.in << '"';
    }
}

}  // namespace
