// The command line, configuration lines 1-5 and the local logon.
#include <string>
#include <vector>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "pc/host/boot.h"
#include "tests/support/args.h"
#include "tests/support/test_machine.h"

namespace {

// Checks how read_call_config turns the command line and the first five configuration lines into a
// call, and how local_logon asks for a name. Results are spread over the returned CallConfig, the
// globals call_context and call_setup, and argv, whose file name is upper-cased in place. Because
// the globals outlive a call, tests that loop over cases reset them each time. Failures end the
// process, so those run in a child and are judged by exit code and console output.
class CallConfigTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        use_memory_files();
        call_reset();
    }
};

// The line end follows the last line too; a test that needs an unfinished last line writes its
// text by hand.
std::string lines(std::initializer_list<std::string> text, const char* end = "\r\n") {
    std::string out;
    for (const std::string& line : text) out += line + end;
    return out;
}

// One failing start: what to create first, the arguments, and the exact console output. Exit code
// 1 is common to all rows and so is not a field.
struct StartError {
    const char* what;
    std::vector<std::string> files;  // name, contents, name, contents...
    std::vector<std::string> dirs;
    std::vector<std::string> args;
    const char* output;
};

TEST_F(CallConfigTest, StartErrorsPrintTheirMessageAndEndWithCodeOne) {
    // Messages show the file name in capitals however it was typed. Five lines are required even
    // with LOCAL, so a four-line file fails before any name is asked for.
    const StartError cases[] = {
        {"no argument", {}, {}, {"MARQUEL2"},
         "\xFE ERROR: Config file name not specified on command line!\a\a\n"},
        {"missing file", {}, {}, {"MARQUEL2", "nothere.cfg"},
         "\xFE ERROR: Unable to open file: NOTHERE.CFG!\a\a\n"},
        {"a directory", {}, {"confdir"}, {"MARQUEL2", "confdir"},
         "\xFE ERROR: Unable to open file: CONFDIR!\a\a\n"},
        {"four lines", {"four.cfg", "GAP\r\nC:\\BBS\r\nBBS\r\nSysop\r\n"}, {}, {"MARQUEL2", "four.cfg"},
         "\xFE Error reading file: FOUR.CFG!\n\a\a"},
        {"four lines, LOCAL", {"four.cfg", "GAP\r\nC:\\BBS\r\nBBS\r\nSysop\r\n"}, {}, {"MARQUEL2", "four.cfg", "LOCAL"},
         "\xFE Error reading file: FOUR.CFG!\n\a\a"},
        {"empty file with a path", {"Sub/Node1.Cfg", ""}, {}, {"MARQUEL2", "sub\\node1.cfg"},
         "\xFE Error reading file: SUB\\NODE1.CFG!\n\a\a"},
    };
    for (const StartError& c : cases) {
        SCOPED_TRACE(c.what);
        // Names and contents alternate, so the loop steps by two; an empty list makes no file.
        for (std::size_t i = 0; i + 1 < c.files.size(); i += 2) write_file(c.files[i], c.files[i + 1]);
        for (const std::string& d : c.dirs) make_dir(d);
        const test::ChildResult r = test::run_in_child([&] {
            // The arguments are copied because the file name is upper-cased in place, which needs
            // writable text. The pointers below refer into this vector, so it must not change
            // after they are taken.
            std::vector<std::string> text = c.args;
            std::vector<char*> argv;
            for (std::string& s : text) argv.push_back(s.data());
            // As for main, argv ends with a null pointer that argc does not count.
            argv.push_back(nullptr);
            read_call_config(static_cast<int>(text.size()), argv.data());
        });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output, c.output);
    }
}

struct PathCase {
    std::string line1, line2, line5;
    std::string bbs_type, drop_path;
    int32_t locked_baud;
};

TEST_F(CallConfigTest, ReadsTypePathAndLockedRateForACallThatIsNotLocal) {
    // The field holds 80 characters. With 80 in the path, the last one gives way to the backslash,
    // leaving 79.
    const std::string long_path(80, 'p');
    // The path is upper-cased and gets a backslash unless it already ends in one; an empty path
    // becomes a lone backslash. The rate is the leading number of its line: "38400 baud" gives
    // 38400, leading blanks are skipped, and an empty line gives 0. A blank before the type is
    // kept.
    const PathCase cases[] = {
        {"GAP", "C:\\BBS", "0", "GAP", "C:\\BBS\\", 0},
        {"GAP", "C:\\BBS\\", "19200", "GAP", "C:\\BBS\\", 19200},
        {"gap", "c:\\bbs\\node1", "38400 baud", "GAP", "C:\\BBS\\NODE1\\", 38400},
        {"TriBBS", "/home/bbs/node1", "", "TRIBBS", "/HOME/BBS/NODE1\\", 0},
        {" GAP", "", "  57600", " GAP", "\\", 57600},
        {"DOORSYS", ".", "-1", "DOORSYS", ".\\", -1},
        // An 80-character path leaves room for its backslash in the field.
        {"GAP", long_path, "0", "GAP", std::string(79, 'P') + "\\", 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.line2);
        call_reset();
        write_file("node.cfg", lines({c.line1, c.line2, "Some BBS", "Sysop", c.line5}));
        test::Args args{"MARQUEL2", "node.cfg"};
        const CallConfig got = read_call_config(args.argc(), args.argv());
        EXPECT_FALSE(got.local);
        EXPECT_EQ(got.bbs_type, c.bbs_type);
        EXPECT_EQ(std::string(call_context.drop_path), c.drop_path);
        EXPECT_EQ(call_context.locked_baud, c.locked_baud);
        // The name was changed in argv itself, not only in a copy.
        EXPECT_STREQ(args.argv()[1], "NODE.CFG");
        EXPECT_EQ(call_setup.current_file_name, "NODE.CFG");
        EXPECT_TRUE(console.output.empty());
    }
}

TEST_F(CallConfigTest, FiveLinesWithLoneLineFeedsAndNoFinalLineEndAreEnough) {
    // The file mixes LF with CRLF and ends without either; the unfinished fifth line still counts.
    write_file("node.cfg", "WC\nC:\\WC\r\nBBS\nSysop\n2400");
    test::Args args{"MARQUEL2", "node.cfg"};
    const CallConfig got = read_call_config(args.argc(), args.argv());
    EXPECT_EQ(got.bbs_type, "WC");
    EXPECT_STREQ(call_context.drop_path, "C:\\WC\\");
    EXPECT_EQ(call_context.locked_baud, 2400);
}

TEST_F(CallConfigTest, LocalInAnyCaseLogsOnWithoutLookingAtTypeOrPath) {
    for (const char* word : {"LOCAL", "local", "LoCaL"}) {
        SCOPED_TRACE(word);
        call_reset();
        console.output.clear();
        // The type is unknown on purpose: a local call must not reject it.
        write_file("node.cfg", lines({"NOSUCHBBS", "c:\\bbs", "BBS", "Sysop", "9600"}));
        console.typed = {"Jane Doe"};
        test::Args args{"MARQUEL2", "node.cfg", word};
        const CallConfig got = read_call_config(args.argc(), args.argv());
        EXPECT_TRUE(got.local);
        EXPECT_EQ(got.bbs_type, "");
        // The path stays as written, neither upper-cased nor given a backslash, because a local
        // call reads no drop file.
        EXPECT_STREQ(call_context.drop_path, "c:\\bbs");
        EXPECT_EQ(call_context.locked_baud, 9600);
        EXPECT_STREQ(call_context.user_name, "Jane Doe");
        EXPECT_STREQ(call_context.alias, "Jane Doe");
        // The fields a local call never fills keep their first values.
        EXPECT_EQ(call_context.baud, 0);
        EXPECT_EQ(call_context.port, 0);
        EXPECT_EQ(call_context.security, 0);
        EXPECT_EQ(call_context.time_limit, 60);
        EXPECT_EQ(call_context.ansi_enabled, 1);
        EXPECT_EQ(console.output, "\xFE Local Logon\n\xFE Please enter your name: ");
    }
}

TEST_F(CallConfigTest, SecondArgumentOtherThanLocalIsACallThatIsNotLocal) {
    // The whole word has to match: a shorter or longer one does not count as LOCAL.
    for (const char* second : {"5", "LOCALX", "LOC"}) {
        SCOPED_TRACE(second);
        call_reset();
        write_file("node.cfg", lines({"gap", "c:\\bbs", "BBS", "Sysop", "0"}));
        test::Args args{"MARQUEL2", "node.cfg", second};
        const CallConfig got = read_call_config(args.argc(), args.argv());
        EXPECT_FALSE(got.local);
        EXPECT_EQ(got.bbs_type, "GAP");
        // An empty name shows that no logon took place.
        EXPECT_EQ(call_context.user_name[0], '\0');
    }
}

TEST_F(CallConfigTest, LocalLogonAsksAgainUntilANameIsTyped) {
    // Two empty lines are refused, so the prompt appears three times.
    console.typed = {"", "", "Sysop Sam"};
    local_logon();
    EXPECT_EQ(console.output,
              "\xFE Local Logon\n"
              "\xFE Please enter your name: "
              "\xFE Please enter your name: "
              "\xFE Please enter your name: ");
    EXPECT_STREQ(call_context.user_name, "Sysop Sam");
    EXPECT_STREQ(call_context.alias, "Sysop Sam");
}

TEST_F(CallConfigTest, LocalLogonKeepsEightyCharactersOfALongName) {
    // The name has 88 characters; the last eight must be cut off in both the name and the alias.
    const std::string name = std::string(80, 'a') + "OVERFLOW";
    console.typed = {name};
    local_logon();
    EXPECT_EQ(std::string(call_context.user_name), name.substr(0, 80));
    EXPECT_EQ(std::string(call_context.alias), name.substr(0, 80));
}

// A terminal in its normal mode hands on Esc and cursor-key sequences as
// typed; the name is shown to later callers.
TEST_F(CallConfigTest, LocalLogonKeepsNoControlCharacterOfTheTypedName) {
    console.typed = {"Jane\x1b[A\x1b]52;c;QQ==\x07 \x89"};
    local_logon();
    // Each control character becomes one question mark: the two escapes and the bell give three.
    // The byte 0x89 is a printable code page 437 character and stays.
    EXPECT_STREQ(call_context.user_name, "Jane?[A?]52;c;QQ==? \x89");
    EXPECT_STREQ(call_context.alias, call_context.user_name);
}

TEST_F(CallConfigTest, LocalLogonEndsWhenNothingCanBeTypedAnyMore) {
    // The one empty line is refused, and the second prompt finds the input at its end. The logon
    // must then stop with an error, as asking again could never succeed.
    console.typed = {""};
    const test::ChildResult r = test::run_in_child([] { local_logon(); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output,
              "\xFE Local Logon\n"
              "\xFE Please enter your name: "
              "\xFE Please enter your name: "
              "\n\xFE ERROR: The keyboard's input ended before a name was typed!\a\a\n");
}

// Nobody sits at the machine: the logon does not even ask.
TEST_F(CallConfigTest, LocalLogonWithoutASysopAtTheMachineIsAStartUpError) {
    pc::MachineConfig config;
    config.sysop_present = false;
    // Booting again replaces the machine set up by the fixture with one that has no sysop.
    pc::boot(config, pc::host_services());
    write_file("node.cfg", lines({"GAP", "c:\\bbs", "BBS", "Sysop", "0"}));
    // A name is waiting, yet the output below contains no prompt, so the refusal comes before the
    // keyboard is read.
    console.typed = {"Jane Doe"};
    const test::ChildResult r = test::run_in_child([] {
        test::Args args{"MARQUEL2", "node.cfg", "LOCAL"};
        read_call_config(args.argc(), args.argv());
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "\xFE ERROR: Local logon, but there is no sysop keyboard to type a name at!\a\a\n");
}

}  // namespace
