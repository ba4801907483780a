// The sysop breaks in on the built door: split-screen and line chat, and
// the shell, with the sysop's terminal and the caller's line both ptys read
// back through libvterm.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/caller_line.h"
#include "tests/support/pty_screen.h"
#include "tests/support/real_time.h"
#include "tests/support/screen_checks.h"

namespace {

namespace fs = std::filesystem;
using test::ms_now;

constexpr int wait_ms = 5000;
const std::string full_prompt = "Do You Want to Add a New Message (y/N/d <To Delete Data File>)?";
const std::string f10 = "\x1b[21~";
const std::string alt_d = "\x1b" "d";

// DOOR.SYS for JOHN DOE on COM2 at 2400 bit/s, with or without ANSI.
std::string door_sys(bool ansi) {
    std::vector<std::string> lines(36, "0");
    lines[0] = "COM2:";
    lines[1] = "2400";
    lines[9] = "JOHN DOE";
    lines[14] = "20";
    lines[18] = "45";
    lines[19] = ansi ? "GR" : "NG";
    lines[35] = "Johnny";
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

const char* const node_config = "GAP\r\nNODE1\r\nTest BBS\r\nSysop\r\n0\r\nY\r\n10\r\n10\r\n20\r\nF\r\nMARQUEL2.DAT\r\n";

class SysopBreakIn : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mqbreak.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const char* name : {"COLORS.DAT", "MARQUEL2.DAT", "BADWORDS.DAT"}) {
            fs::copy_file(fs::path(EXAMPLES_DIR) / name, dir / name);
        }
        fs::create_directory(dir / "NODE1");
        write("NODE1.CFG", node_config);
        write("NODE1/DOOR.SYS", door_sys(true));
    }
    void TearDown() override {
        sysop.reset();
        caller.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
    }

    void start(std::vector<std::string> options = {}) {
        sysop = std::make_unique<test::PtyScreen>();
        caller = std::make_unique<test::CallerLine>(test::CallerLine::Kind::pty);
        ASSERT_TRUE(sysop->ok() && caller->ok());
        std::vector<std::string> argv = {MARQUEL2_BINARY, "--com2=" + caller->pty_path()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("NODE1.CFG");
        test::SpawnOptions spawn;
        spawn.cwd = dir.string();
        ASSERT_TRUE(sysop->spawn(argv, spawn));
    }
    // Both screens show `text`.
    bool both_show(const std::string& text) {
        return until([&] { return sysop->contains(text) && caller->contains(text); });
    }
    bool until(const std::function<bool()>& done) {
        const int64_t deadline = ms_now() + wait_ms;
        for (;;) {
            caller->pump(0);
            sysop->pump(0);
            if (done()) return true;
            if (ms_now() > deadline) return false;
            caller->pump(10);
            sysop->pump(10);
        }
    }
    void settle() {
        caller->settle(50, 1000);
        sysop->settle(50, 1000);
    }
    // The caller's rows 1-23 are the sysop's: glyphs, colours and cursor.
    void expect_same_window() {
        settle();
        test::expect_same_window(*caller, *sysop);
    }
    std::vector<std::string> sysop_rows(int first, int last) const {
        std::vector<std::string> rows;
        for (int r = first; r <= last; ++r) rows.push_back(sysop->row_text(r));
        return rows;
    }
    void leave_the_board() {
        caller->type("N");
        EXPECT_EQ(sysop->wait_exit(wait_ms), 0);
    }

    fs::path dir;
    std::unique_ptr<test::PtyScreen> sysop;
    std::unique_ptr<test::CallerLine> caller;
};

TEST_F(SysopBreakIn, SplitScreenChatAndBackToTheBoard) {
    start();
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text();
    expect_same_window();
    const std::vector<std::string> board = sysop_rows(0, 22);

    sysop->type(f10);
    ASSERT_TRUE(both_show("[ Chat Mode ]")) << sysop->screen_text();
    sysop->type("Hello from the sysop");
    ASSERT_TRUE(both_show("Hello from the sysop"));
    caller->type("hi there");
    ASSERT_TRUE(both_show("hi there"));
    expect_same_window();
    EXPECT_EQ(sysop->row_text(0), "Hello from the sysop");
    EXPECT_EQ(sysop->row_text(11), "hi there");
    EXPECT_EQ(pc_foreground(sysop->cell(0, 0)), 15);
    EXPECT_EQ(pc_foreground(sysop->cell(11, 0)), 11);
    EXPECT_EQ(sysop->row_text(10).substr(sysop->row_text(10).find('[')), "[ Chat Mode ]═══════════════════════════════════");

    sysop->type("\x1b");
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text();
    expect_same_window();
    // Row 23 comes back up to column 78.
    std::vector<std::string> back = sysop_rows(0, 22);
    EXPECT_EQ(std::vector<std::string>(back.begin(), back.end() - 1),
              std::vector<std::string>(board.begin(), board.end() - 1));
    EXPECT_NE(sysop->row_text(23).find("JOHN DOE"), std::string::npos) << "the status bar again";
    leave_the_board();
}

// What the caller sends in chat reaches the sysop's terminal only as
// cells: no sequence of it is passed on to the real terminal.
TEST_F(SysopBreakIn, TheCallersControlSequencesNeverReachTheSysopsTerminal) {
    start();
    ASSERT_TRUE(both_show(full_prompt));
    sysop->type(f10);
    ASSERT_TRUE(both_show("[ Chat Mode ]"));
    settle();
    const std::size_t from = sysop->output().size();
    const int bells = sysop->bells();
    const std::vector<std::string> sequences = {
        "\x1b]0;PWNED\x07",            // window title
        "\x1b]52;c;cHduZWQ=\x07",      // clipboard
        "\x1bP1$qm\x1b\\",             // DCS request
        "\x1b[?1049l",                 // leave the alternate screen
        "\x1b[8;10;20t",               // resize the window
        "\x1b[?2004h",                 // bracketed paste
    };
    for (const auto& s : sequences) caller->type(s);
    caller->type("END");
    ASSERT_TRUE(until([&] { return sysop->contains("END"); })) << sysop->screen_text();
    settle();
    const std::string drawn = sysop->output().substr(from);
    for (const std::string bad : {"\x1b]", "\x1bP", "\x1b[?1049l", "\x1b[8;", "\x1b[?2004h", "\x1b\\"}) {
        EXPECT_EQ(drawn.find(bad), std::string::npos) << "the sysop's terminal was sent a caller's sequence";
    }
    EXPECT_TRUE(sysop->alt_screen());
    EXPECT_GT(sysop->bells(), bells) << "the caller's BEL sounds the local bell";
    // The caller's bytes are in the lower half as glyphs (ESC as its
    // CP437 arrow).
    std::string lower;
    for (int r = 11; r <= 20; ++r) lower += sysop->row_text(r);
    EXPECT_NE(lower.find("←]0;PWNED"), std::string::npos) << lower;
    EXPECT_NE(lower.find("←P1$qm←\\"), std::string::npos) << lower;
    sysop->type("\x1b");
    ASSERT_TRUE(both_show(full_prompt));
    leave_the_board();
}

TEST_F(SysopBreakIn, LineChatForACallerWithoutAnsi) {
    write("NODE1/DOOR.SYS", door_sys(false));
    start();
    // No ANSI: the RIPscrip query comes; any answer but R ends it.
    ASSERT_TRUE(until([&] { return caller->received().find("\x1b[!") != std::string::npos; }));
    caller->type("x");
    ASSERT_TRUE(until([&] { return sysop->contains(full_prompt); })) << sysop->screen_text();
    settle();
    const std::vector<std::string> board = sysop_rows(0, 22);

    sysop->type(f10);
    ASSERT_TRUE(both_show("Chat mode entered..........")) << sysop->screen_text();
    sysop->type("hello\r");
    caller->type("hi");
    ASSERT_TRUE(both_show("hi"));
    sysop->type("\x1b");
    ASSERT_TRUE(both_show("Chat mode ended..........")) << sysop->screen_text();
    // A second later the old screen, text only, up to the old cursor.
    ASSERT_TRUE(until([&] { return sysop->contains(full_prompt) && !sysop->contains("Chat mode"); }))
        << sysop->screen_text();
    settle();
    EXPECT_EQ(caller->received().find("\x1b[", caller->received().find("Chat mode entered")), std::string::npos)
        << "no sequences for a caller without ANSI";
    const std::vector<std::string> back = sysop_rows(0, 21);
    EXPECT_EQ(back, std::vector<std::string>(board.begin(), board.end() - 1));
    leave_the_board();
}

TEST_F(SysopBreakIn, TheShellRunsInTheSysopsTerminalAndExitBringsTheDoorBack) {
    start({"--shell=/bin/sh"});
    ASSERT_TRUE(both_show(full_prompt));
    expect_same_window();
    const std::vector<std::string> board = sysop_rows(0, 21);
    const std::size_t from = caller->received().size();

    sysop->type(alt_d);
    ASSERT_TRUE(caller->wait_for_text("Your sysop has dropped to DOS.....", wait_ms)) << caller->screen_text();
    ASSERT_TRUE(until([&] { return !sysop->alt_screen() && sysop->contains("Type EXIT to return to the door....."); }))
        << sysop->screen_text();
    EXPECT_TRUE(sysop->cursor().visible);
    EXPECT_EQ(pc_foreground(caller->cell(caller->cursor().row - 1, 0)), 14) << "told in yellow";
    // The caller presses D while the sysop is in the shell: it waits.
    caller->type("d");
    sysop->type("pwd; cd /; echo done-$((6*7))\n");
    ASSERT_TRUE(until([&] { return sysop->contains("done-42"); })) << sysop->screen_text();
    EXPECT_TRUE(sysop->contains(fs::canonical(dir).string())) << "the shell starts in the door's directory";
    int status = 0;
    EXPECT_EQ(::waitpid(sysop->child(), &status, WNOHANG), 0) << "the door waits for the shell";
    EXPECT_FALSE(caller->contains("Which message")) << "the caller's key is not read yet";

    sysop->type("exit\n");
    // The board comes back on both screens, then the caller's D is read.
    ASSERT_TRUE(both_show("Which message would you like to delete?")) << sysop->screen_text();
    EXPECT_TRUE(sysop->alt_screen());
    const std::string got = caller->received().substr(from);
    const std::size_t told = got.find("Your sysop has dropped to DOS.....");
    const std::size_t repainted = got.find("(y/N/d <To Delete Data File>)?", told);
    const std::size_t asked = got.find("Which message", repainted);
    EXPECT_NE(told, std::string::npos);
    EXPECT_NE(repainted, std::string::npos);
    EXPECT_NE(asked, std::string::npos);
    settle();
    // The delete dialogue numbers rows 1, 4, 7, ...; the rows between are
    // the board as it was.
    for (int r = 0; r < 22; ++r) {
        if (r % 3 == 0) continue;
        EXPECT_EQ(sysop->row_text(r), board[static_cast<std::size_t>(r)]) << "row " << r + 1;
        EXPECT_EQ(caller->row_text(r), board[static_cast<std::size_t>(r)]) << "row " << r + 1;
    }
    caller->type("\rN");
    EXPECT_EQ(sysop->wait_exit(wait_ms), 0);
}

// The sysop's screen on a terminal of its own (--console=PATH), as under a
// BBS: the shell gets that terminal as its controlling terminal in a
// session of its own, so it is an ordinary interactive shell with job
// control, whether the door has a controlling terminal of its own (which
// the shell must not take for its own) or none; the door's session stays
// as it was, and its terminal works on after the shell.
TEST_F(SysopBreakIn, TheShellOnAConsoleDeviceIsAnInteractiveShellWithJobControl) {
    for (const bool door_has_a_terminal : {true, false}) {
        SCOPED_TRACE(door_has_a_terminal ? "the door's own terminal is its controlling one"
                                         : "the door has no controlling terminal");
        test::PtyScreen own;  // the door's standard input and output
        sysop = std::make_unique<test::PtyScreen>();
        caller = std::make_unique<test::CallerLine>(test::CallerLine::Kind::pty);
        ASSERT_TRUE(own.ok() && sysop->ok() && caller->ok());
        test::SpawnOptions spawn;
        spawn.cwd = dir.string();
        spawn.controlling_terminal = door_has_a_terminal;
        std::vector<std::string> argv = {MARQUEL2_BINARY, "--com2=" + caller->pty_path(),
                                         "--console=" + sysop->slave_path(), "--shell=/bin/sh", "NODE1.CFG"};
        // A session of its own without a terminal, as a BBS may start it.
        if (!door_has_a_terminal) argv.insert(argv.begin(), "/usr/bin/setsid");
        ASSERT_TRUE(own.spawn(argv, spawn));
        ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text();
        const pid_t door_session = ::getsid(own.child());

        sysop->type(alt_d);
        ASSERT_TRUE(until([&] { return !sysop->alt_screen() && sysop->contains("Type EXIT to return to the door....."); }))
            << sysop->screen_text();
        // $- holds m when job control is on; /dev/tty opens only with a
        // controlling terminal. The answer is built so that the typed line
        // cannot show it.
        sysop->type("case $- in *m*) j=J;; *) j=n;; esac; (: </dev/tty) 2>/dev/null && t=T || t=n; echo \"=$j$t=\" | tr = @\n");
        const auto answered = [&] {
            for (const char* a : {"@JT@", "@Jn@", "@nT@", "@nn@"}) {
                if (sysop->contains(a)) return true;
            }
            return false;
        };
        ASSERT_TRUE(until(answered)) << sysop->screen_text();
        settle();
        EXPECT_TRUE(sysop->contains("@JT@")) << "job control and a controlling terminal\n" << sysop->screen_text();
        EXPECT_FALSE(sysop->contains("job control turned off")) << sysop->screen_text();
        EXPECT_FALSE(sysop->contains("can't access tty")) << sysop->screen_text();
        EXPECT_EQ(::getsid(own.child()), door_session);

        sysop->type("exit\n");
        ASSERT_TRUE(until([&] { return sysop->alt_screen() && sysop->contains(full_prompt); })) << sysop->screen_text();
        // The sysop's terminal works on: F10 starts a chat, Esc ends it.
        sysop->type(f10);
        ASSERT_TRUE(both_show("[ Chat Mode ]")) << sysop->screen_text();
        sysop->type("\x1b");
        ASSERT_TRUE(until([&] { return !sysop->contains("[ Chat Mode ]") && sysop->contains(full_prompt); }))
            << sysop->screen_text();
        EXPECT_EQ(::getsid(own.child()), door_session);
        caller->type("N");
        EXPECT_EQ(own.wait_exit(wait_ms), 0);
        EXPECT_EQ(own.output(), "") << "nothing on the door's own terminal";
    }
}

TEST_F(SysopBreakIn, WithoutACommandInterpreterTheBoardComesBackAtOnce) {
    start({"--shell=" + (dir / "no-such-shell").string()});
    ASSERT_TRUE(both_show(full_prompt));
    expect_same_window();
    const std::vector<std::string> board = sysop_rows(0, 21);
    const std::size_t from = caller->received().size();
    sysop->type(alt_d);
    ASSERT_TRUE(until([&] {
        const std::string got = caller->received().substr(from);
        return got.find("Your sysop has dropped to DOS") != std::string::npos &&
               got.find("To Delete Data File") != std::string::npos;
    })) << caller->screen_text();
    expect_same_window();
    EXPECT_TRUE(sysop->alt_screen()) << "the sysop's terminal was never given away";
    EXPECT_EQ(sysop_rows(0, 21), board);
    leave_the_board();
}

}  // namespace
