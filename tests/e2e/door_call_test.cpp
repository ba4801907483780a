// The built door as a sysop runs it: its terminal is a pty, the caller's
// line a pty (through the UART) or a socket pair (through the FOSSIL
// driver), and both screens are read back with libvterm.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_fixture.h"

namespace {

using namespace e2e;

// --- a typical call ---------------------------------------------------------

void expect_board_of_the_example(const test::PtyScreen& s, const std::string& first_date,
                                 const std::string& last_date) {
    // The example's posts, oldest at the top; the first slot is empty.
    EXPECT_EQ(s.row_text(0), header_row("", ""));
    EXPECT_EQ(s.row_text(1), "");
    EXPECT_EQ(s.row_text(3), header_row("The Sysop", first_date));
    EXPECT_EQ(s.row_text(4), "Welcome to the Marquel/2 board!");
    EXPECT_EQ(s.row_text(18), header_row("Anne", last_date));
    EXPECT_EQ(s.row_text(21), rules(26) + " Marquel/2 Version 1.1 " + rules(29));
}

TEST_F(DoorCall, ATypicalCallOnCom2ThroughTheUart) {
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text() << caller->screen_text();
    expect_same_window();
    expect_board_of_the_example(*sysop, "October 21", "December 22");
    EXPECT_EQ(caller->line_speed(), 2400u);
    // ANSI is on, so no RIPscrip query went out.
    EXPECT_EQ(caller->received().find("\x1b[!"), std::string::npos);
    // The sysop's status bar: the caller's data.
    EXPECT_EQ(sysop->row_text(23).substr(0, 9), " JOHN DOE");
    EXPECT_NE(sysop->row_text(23).find("Marquel/2 Version 1.1"), std::string::npos);
    EXPECT_NE(sysop->row_text(24).find("Security Level: 20"), std::string::npos);
    EXPECT_NE(sysop->row_text(24).find("(2400)"), std::string::npos);
    EXPECT_NE(sysop->row_text(24).find("Time Left:  45"), std::string::npos);
    // Prompt colour 13 (light magenta), title labels 10, rules 9, names 12.
    EXPECT_EQ(pc_foreground(caller->cell(22, 0)), 13);
    EXPECT_EQ(pc_foreground(caller->cell(3, 0)), 9);
    EXPECT_EQ(pc_foreground(caller->cell(3, 8)), 10);
    EXPECT_EQ(pc_foreground(caller->cell(3, 13)), 12);

    const std::size_t before = caller->received().size();
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);
    // The caller's screen is cleared, then the shut-down resets the colour.
    EXPECT_EQ(caller->received().substr(before), clear_screen + reset_colour);
    EXPECT_TRUE(blank(last_sysop_screen()));
}

TEST_F(DoorCall, ALockedRateSetsTheLineTheStatusBarShowsTheCallersRate) {
    Board b;
    b.locked = 19200;
    write("NODE1.CFG", config(b));
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt));
    EXPECT_EQ(caller->line_speed(), 19200u);
    EXPECT_NE(sysop->row_text(24).find("(2400)"), std::string::npos);
    expect_same_window();
    caller->type("n");
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(DoorCall, TheSameCallThroughTheFossilDriverOnASocket) {
    start(Line::fossil_socket, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text() << caller->screen_text();
    expect_same_window();
    expect_board_of_the_example(*sysop, "October 21", "December 22");
    EXPECT_NE(sysop->row_text(24).find("(2400F)"), std::string::npos);
    const std::size_t before = caller->received().size();
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(caller->received().substr(before), clear_screen + reset_colour);
}

TEST_F(DoorCall, ALocalCallAsksTheSysopForANameAndShowsTheBoard) {
    start(Line::none, {"MARQUEL1.CFG", "LOCAL"});
    ASSERT_TRUE(sysop->wait_for_text("Please enter your name:", wait_ms)) << sysop->screen_text();
    EXPECT_TRUE(sysop->contains("■ Local Logon"));
    sysop->type("Jane Sysop\r");
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text();
    // Short month names in this configuration.
    expect_board_of_the_example(*sysop, "Oct 21", "Dec 22");
    EXPECT_NE(sysop->row_text(24).find("(LOCAL)"), std::string::npos);
    EXPECT_EQ(sysop->row_text(23).substr(0, 11), " Jane Sysop");
    sysop->type("\r");  // Enter leaves as N does
    EXPECT_EQ(exit_code(), 0);
    EXPECT_TRUE(blank(last_sysop_screen()));
}

// The line on the door's standard input and output, as many BBSes run
// doors, with the sysop's screen on a terminal named by --console.
TEST_F(DoorCall, ALineOnStandardInputAndOutputWithTheSysopScreenElsewhere) {
    sysop = std::make_unique<test::PtyScreen>();
    caller = std::make_unique<test::CallerLine>(test::CallerLine::Kind::pty);
    ASSERT_TRUE(sysop->ok() && caller->ok());
    const std::string console = "--console=" + sysop->slave_path();
    const std::string line_path = caller->pty_path();
    const std::string cwd = dir.string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setsid();
        const int fd = ::open(line_path.c_str(), O_RDWR);
        if (fd < 0 || ::chdir(cwd.c_str()) != 0) std::_Exit(126);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(MARQUEL2_BINARY, MARQUEL2_BINARY, "--fossil=stdio", console.c_str(), "NODE1.CFG", nullptr);
        std::_Exit(127);
    }
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text() << caller->screen_text();
    expect_same_window();
    caller->type("N");
    int status = -1;
    const int64_t deadline = ms_now() + wait_ms;
    while (::waitpid(pid, &status, WNOHANG) == 0 && ms_now() < deadline) {
        sysop->pump(10);
        caller->pump(10);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- what the caller may do -------------------------------------------------

TEST_F(DoorCall, ACallerBelowTheReadLevelSeesACleanScreenAndIsBack) {
    Board b;
    b.min_read = 21;
    write("NODE1.CFG", config(b));
    start(Line::uart_pty, {"NODE1.CFG"});
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(caller->received(), clear_screen + reset_colour) << "no post was shown";
}

TEST_F(DoorCall, MayWriteButNotDeleteAsksYesOrNoAndIgnoresD) {
    Board b;
    b.min_delete = 21;
    write("NODE1.CFG", config(b));
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(write_prompt));
    EXPECT_FALSE(caller->contains("<To Delete Data File>"));
    expect_same_window();
    const std::string shown = caller->screen_text();
    const std::size_t before = caller->received().size();
    caller->type("Dd");
    caller->settle(200, 1000);
    EXPECT_EQ(caller->received().size(), before) << "D does nothing";
    EXPECT_EQ(caller->screen_text(), shown);
    EXPECT_EQ(sysop->wait_exit(0), -1) << "the door still waits";
}

TEST_F(DoorCall, MayDeleteButNotWriteAsksWithTheDeleteChoice) {
    Board b;
    b.min_write = 21;
    write("NODE1.CFG", config(b));
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt));
    expect_same_window();
    caller->type("\r");
    EXPECT_EQ(exit_code(), 0);
}

TEST_F(DoorCall, MayNeitherWriteNorDeleteAnyKeyEnds) {
    Board b;
    b.min_write = 21;
    b.min_delete = 21;
    write("NODE1.CFG", config(b));
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(key_prompt));
    expect_same_window();
    caller->type("x");
    EXPECT_EQ(exit_code(), 0);
    EXPECT_TRUE(blank(last_sysop_screen()));
}

TEST_F(DoorCall, ALockedOutCallerSeesACleanScreenAndIsBack) {
    write("LOCKOUT.DAT", "Somebody Else\r\njohn doe\r\n");
    start(Line::uart_pty, {"NODE1.CFG"});
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(caller->received(), clear_screen + reset_colour) << "no post was shown";
}

// --- how a call ends --------------------------------------------------------

TEST_F(DoorCall, TheCallersTimeRunsOutAtThePrompt) {
    Caller c;
    c.minutes = 5;
    write("NODE1/DOOR.SYS", door_sys(c));
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt));
    expect_same_window();
    EXPECT_NE(sysop->row_text(24).find("Time Left:   5"), std::string::npos);
    sysop->type("\x1b[17~");  // F6: the sysop takes five minutes
    ASSERT_TRUE(caller->wait_for_text("Sorry, your time has expired!", wait_ms)) << caller->screen_text();
    EXPECT_EQ(caller->row_text(23), "Sorry, your time has expired!");
    EXPECT_EQ(pc_foreground(caller->cell(23, 0)), 14);
    EXPECT_EQ(exit_code(), 0);
    EXPECT_TRUE(blank(last_sysop_screen()));
}

TEST_F(DoorCall, TheCallerHangsUpAtThePrompt) {
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt));
    expect_same_window();
    caller->hang_up();
    EXPECT_EQ(exit_code(), 0);
    EXPECT_TRUE(blank(last_sysop_screen()));
}

TEST_F(DoorCall, TheCallerHangsUpOnTheFossilSocket) {
    start(Line::fossil_socket, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt));
    caller->hang_up();
    EXPECT_EQ(exit_code(), 0);
    EXPECT_TRUE(blank(last_sysop_screen()));
}

TEST_F(DoorCall, ADataFileThatCannotBeCreatedEndsWith99AfterTheShutDown) {
    Board b;
    b.data_file = "NODIR\\MARQUEL2.DAT";
    write("NODE1.CFG", config(b));
    start(Line::uart_pty, {"NODE1.CFG"});
    EXPECT_EQ(exit_code(), 99);
    // The shut-down ran: colour reset sent, a second's pause, screen cleared.
    EXPECT_EQ(caller->received(), reset_colour);
    EXPECT_GE(ms_now() - door.started_ms, 1000);
    EXPECT_TRUE(blank(last_sysop_screen()));
}

TEST_F(DoorCall, AStartUpErrorLeavesTheTerminalAsItWas) {
    start(Line::uart_pty, {"NODE1.CFG", "16"});
    EXPECT_EQ(exit_code(), 1);
    sysop->settle(50, 500);
    EXPECT_EQ(sysop->row_text(0), "■ ERROR: Invalid Nonstandard IRQ!");
    EXPECT_EQ(sysop->bells(), 2);
    EXPECT_FALSE(sysop->alt_screen());
    EXPECT_EQ(sysop->output().find("\x1b[?1049h"), std::string::npos) << "the screen was never taken over";
    EXPECT_EQ(caller->received(), "");
}

TEST_F(DoorCall, AMissingDropFileIsAStartUpError) {
    fs::remove(dir / "NODE1/DOOR.SYS");
    start(Line::uart_pty, {"NODE1.CFG"});
    EXPECT_EQ(exit_code(), 1);
    sysop->settle(50, 500);
    EXPECT_EQ(sysop->row_text(0), "■ ERROR: NODE1\\DOOR.SYS not found!");
    EXPECT_EQ(sysop->output().find("\x1b[?1049h"), std::string::npos);
}

}  // namespace
