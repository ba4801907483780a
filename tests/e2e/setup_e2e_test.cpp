// The built setup program as a sysop runs it, in a terminal read back with
// libvterm; then the door, run on what the setup program wrote.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_fixture.h"
#include "tests/support/process.h"
#include "tests/support/pty_screen.h"

#ifdef MQSETUP_BINARY

namespace {

namespace fs = std::filesystem;

constexpr int wait_ms = 5000;
const std::string up = "\x1b[A", down = "\x1b[B", del = "\x1b[3~";

class SetupProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mqsetup-e2e.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Waits until the screen shows `text` and then is quiet.
    bool shows(const std::string& text) {
        if (!term.wait_for_text(text, wait_ms)) return false;
        term.settle(50, 1000);
        return true;
    }
    bool gone(const std::string& text) {
        const bool done = term.wait_until([&] { return !term.contains(text); }, wait_ms);
        term.settle(50, 1000);
        return done;
    }

    fs::path dir;
    test::PtyScreen term;
};

TEST_F(SetupProgram, WritesTheDoorsFilesAndTheDoorRunsOnThem) {
    test::SpawnOptions options;
    options.cwd = dir.string();
    ASSERT_TRUE(term.spawn({MQSETUP_BINARY}, options));
    ASSERT_TRUE(shows(" Setup Door    ")) << term.screen_text();
    EXPECT_EQ(term.row_text(0).find("Marquel/2 Setup"), 32u);

    // The configuration: DOOR.SYS, the fields in order, another data file.
    term.type("\r");
    ASSERT_TRUE(shows("Config File Setup")) << term.screen_text();
    term.type("1\r");
    term.type("NODE1\tTest BBS\tThe Sysop\t0\tY\tS\t10\t10\t30\t");
    for (int i = 0; i < 12; ++i) term.type(del);
    term.type("BOARD.DAT\t\t\r");
    ASSERT_TRUE(gone("Config File Setup")) << term.screen_text();
    EXPECT_EQ(read("MARQUEL1.CFG"), "GAP\r\nNODE1\r\nTest BBS\r\nThe Sysop\r\n0\r\nY\r\n10\r\n10\r\n30\r\nS\r\nBOARD.DAT\r\n");

    // The batch file.
    term.type("2\r");
    ASSERT_TRUE(shows("Batch File Setup")) << term.screen_text();
    term.type("C:\\BBS\tC:\\DOORS\\MQ\tMARQUEL1.CFG\t\tBBS.BAT\t\t\r");
    ASSERT_TRUE(gone("Batch File Setup")) << term.screen_text();
    EXPECT_EQ(read("MARQUEL2.BAT"), "ECHO OFF\r\ncd C:\\DOORS\\MQ\r\nMARQUEL2.EXE MARQUEL1.CFG \r\ncd C:\\BBS\r\nBBS.BAT");

    // The colours: title one up, prompt one down.
    term.type("3\r");
    ASSERT_TRUE(shows("Title Color")) << term.screen_text();
    term.type("\r" + up + "\r4\r" + down + "\r");
    ASSERT_TRUE(shows("Prompt Color"));
    term.type("\x1b");
    ASSERT_TRUE(shows("Do you want to save changes?")) << term.screen_text();
    term.type("Y");
    // The question's box may already hide the menu, so the screen tells
    // nothing of the save: wait for the file itself.
    const std::string colors = "11\r\n11\r\n9\r\n12\r\n12\r\n";
    EXPECT_TRUE(term.wait_until([&] { return read("COLORS.DAT") == colors; }, wait_ms)) << read("COLORS.DAT");
    ASSERT_TRUE(gone("Title Color")) << term.screen_text();

    // Esc in the drop-down ends the program; the farewell stays on the terminal.
    term.type("\x1b");
    EXPECT_EQ(term.wait_exit(wait_ms), 0);
    EXPECT_TRUE(term.contains("THANK YOU FOR USING MARQUEL/2 SETUP")) << term.screen_text();

    // The door on these files: the caller has security 20, below the delete
    // level of 30, so only writing is offered; the board is in BOARD.DAT and
    // drawn in the chosen colours.
    fs::create_directory(dir / "NODE1");
    std::ofstream(dir / "NODE1" / "DOOR.SYS", std::ios::binary) << e2e::door_sys(e2e::Caller{});
    e2e::Session door;
    door.start(dir, e2e::Line::uart_pty, {"MARQUEL1.CFG"});
    ASSERT_TRUE(door.both_show(e2e::write_prompt)) << door.sysop->screen_text() << door.caller->screen_text();
    EXPECT_TRUE(fs::exists(dir / "BOARD.DAT"));
    EXPECT_FALSE(fs::exists(dir / "MARQUEL2.DAT"));
    const test::CallerLine& caller = *door.caller;
    EXPECT_EQ(e2e::pc_foreground(caller.cell(22, 0)), 12);  // prompt
    EXPECT_EQ(e2e::pc_foreground(caller.cell(0, 0)), 9);    // rules
    EXPECT_EQ(e2e::pc_foreground(caller.cell(0, 7)), 11);   // "From:"
    door.caller->type("N");
    EXPECT_EQ(door.exit_code(), 0);
}

TEST_F(SetupProgram, QuitAsksAndCancelKeepsItRunning) {
    test::SpawnOptions options;
    options.cwd = dir.string();
    ASSERT_TRUE(term.spawn({MQSETUP_BINARY}, options));
    ASSERT_TRUE(shows(" Setup Door    "));
    term.type("\x1b[C");  // Right: the Quit drop-down
    ASSERT_TRUE(shows(" Quit  "));
    term.type("\r");
    ASSERT_TRUE(shows(">>> OK <<<")) << term.screen_text();
    term.type("\t\r");
    ASSERT_TRUE(gone(">>Cancel<<"));
    term.type("\r\r");
    EXPECT_EQ(term.wait_exit(wait_ms), 0);
    EXPECT_TRUE(term.contains("THANK YOU FOR USING MARQUEL/2 SETUP"));
    EXPECT_TRUE(fs::is_empty(dir));
}

// Started from a script or a cron job, or with --console=none, there are
// no keys to wait for: it says so on stderr and ends at once.
TEST_F(SetupProgram, WithoutATerminalItSaysWhyAndEndsAtOnce) {
    const std::vector<std::string> runs[] = {{MQSETUP_BINARY}, {MQSETUP_BINARY, "--console=none"}};
    for (const std::vector<std::string>& argv : runs) {
        SCOPED_TRACE(argv.back());
        const test::ProcessResult r = test::run_process(argv, {{"TERM=xterm-256color"}, dir.string(), wait_ms, true});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "Unable to start: MQSETUP needs a keyboard and screen (run it in a terminal)!\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

}  // namespace

#endif
