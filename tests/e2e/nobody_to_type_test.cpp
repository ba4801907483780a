// The built door where nobody could ever type: no caller on a line and no
// sysop's keyboard. It says so on stderr and ends at once with code 1,
// rather than waiting out the inactivity limit; a caller on a line is
// enough to go on.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_fixture.h"
#include "tests/support/process.h"

namespace {

using namespace e2e;

const std::string local_by_drop_file =
    "■ ERROR: The drop file makes this a local call, but there is no sysop keyboard!\a\a\n";

struct NobodyCase {
    const char* what;
    int port;
    long baud;
    std::vector<std::string> args;
    std::string message;
};

TEST_F(DoorCall, WithNobodyToTypeTheDoorSaysWhyAndEndsAtOnce) {
    const NobodyCase cases[] = {
        {"COM0 in the drop file, no console", 0, 2400, {"--console=none", "NODE1.CFG"}, local_by_drop_file},
        {"a rate of 0, no console", 2, 0, {"--console=none", "NODE1.CFG"}, local_by_drop_file},
        {"no terminal on stdin and stdout", 0, 2400, {"NODE1.CFG"}, local_by_drop_file},
        {"a port the door cannot use", 9, 2400, {"--console=none", "NODE1.CFG"},
         "■ ERROR: The drop file names COM9, which the door cannot use, and there is no sysop keyboard!\a\a\n"},
        {"LOCAL with no terminal", 2, 2400, {"NODE1.CFG", "LOCAL"},
         "■ ERROR: Local logon, but there is no sysop keyboard to type a name at!\a\a\n"},
        {"LOCAL with no console", 2, 2400, {"--console=none", "NODE1.CFG", "local"},
         "■ ERROR: Local logon, but there is no sysop keyboard to type a name at!\a\a\n"},
    };
    for (const NobodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        Caller caller_data;
        caller_data.port = c.port;
        caller_data.baud = c.baud;
        write("NODE1/DOOR.SYS", door_sys(caller_data));
        std::vector<std::string> argv = {MARQUEL2_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int64_t started = ms_now();
        const test::ProcessResult r = test::run_process(argv, {{"TERM=xterm-256color"}, dir.string(), wait_ms, true});
        EXPECT_EQ(r.exit_code, 1) << "ran for " << ms_now() - started << " ms";
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// A caller on the line can use the door without anybody at its console:
// the board, and at N the ordinary end (the screen cleared, then the
// shut-down's colour reset, exit code 0).
TEST_F(DoorCall, ACallerOnALineNeedsNoSysopKeyboard) {
    start(Line::uart_pty, {"--console=none", "NODE1.CFG"});
    ASSERT_TRUE(caller->wait_for_text(full_prompt, wait_ms)) << caller->screen_text();
    const std::size_t before = caller->received().size();
    caller->type("N");
    EXPECT_EQ(sysop->wait_exit(wait_ms), 0);
    caller->settle(20, 500);
    EXPECT_EQ(caller->received().substr(before), clear_screen + reset_colour);
    EXPECT_FALSE(sysop->alt_screen());
    EXPECT_EQ(sysop->output().find("■ ERROR"), std::string::npos) << "not refused";
}

}  // namespace
