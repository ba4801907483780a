// Shell to DOS: the caller is told, the sysop gets the command interpreter
// on a cleared screen, and the drive, directory and both screens come back.
// The interpreter here stands in for COMMAND.COM: it can change the DOS
// drive and directory as a DOS shell does, and the caller can type meanwhile.
#include <functional>
#include <string>
#include <vector>

#include "pc/exec.h"
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

const std::string yellow = "\x1b[0;1;33;40m";
const std::string told = "\n\rYour sysop has dropped to DOS.....\n\r";
const std::string banner = "Type EXIT to return to the door.....\n";

class StandInInterpreter final : public pc::CommandHost {
public:
    bool available() override { return present; }
    int run(std::string_view command) override {
        commands.emplace_back(command);
        if (session) session();
        return 0;
    }
    bool present = true;
    std::vector<std::string> commands;
    std::function<void()> session;
};

// A screen that the program takes over, so that DOS standard output goes
// through the video teletype as on the sysop's terminal.
class TakenScreen final : public pc::ScreenHost {
public:
    void take_over() override {}
};

class ShellTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        pc::host_services().screen = &screen;
        pc::host_services().commands = &interpreter;
    }
    void TearDown() override {
        pc::host_services().commands = nullptr;
        pc::host_services().screen = nullptr;
        TerminalTest::TearDown();
    }
    // Rows of text in two colours, the colour 12 on 1, the cursor at row 9,
    // column 30.
    void draw_board_screen() {
        for (int r = 1; r <= 23; ++r) {
            for (int c = 1; c <= 80; ++c) {
                con_put_cell(static_cast<uint16_t>(r), static_cast<uint16_t>(c), static_cast<uint16_t>('a' + (r * 3 + c) % 26),
                             static_cast<uint16_t>(r % 2 == 0 ? 0x1F : 0x02));
            }
        }
        status_line_draw();
        term_set_color(12, 1);
        con_cursor_move(9, 30);
        shot = window_shot();
        sent();
    }
    // What both sides get after the interpreter: the caller's screen
    // cleared, rows 1-23 again (colour sequences where the attribute
    // changes, with ANSI), the colour and the cursor.
    std::string repaint(bool ansi) const {
        std::string out = (ansi ? "\x1b[2J" : "\f") + repaint_bytes(shot, ansi);
        if (ansi) out += sgr(0x1C) + " \b\x1b[9;30H";
        else out += " \b";
        return out;
    }
    void expect_window_restored() { expect_window(shot); }

    TakenScreen screen;
    StandInInterpreter interpreter;
    WindowShot shot;
};

TEST_F(ShellTest, TheSysopChangesDriveAndDirectoryAndExitBringsTheDoorBack) {
    map_drives({{2, dir.string()}, {3, (dir / "d").string()}});
    write_file("DOORS/MQ/x", "");
    write_file("d/GAMES/x", "");
    remote_call();
    ASSERT_TRUE(pc::dos_change_dir("\\DOORS\\MQ"));
    draw_board_screen();
    std::vector<std::string> screen_in_shell;
    int cursor_in_shell_row = 0, cursor_in_shell_column = 0;
    std::string sent_before_shell;
    interpreter.session = [&] {
        for (int r = 1; r <= 25; ++r) screen_in_shell.push_back(row_text(r));
        cursor_in_shell_row = cursor_row();
        cursor_in_shell_column = cursor_column();
        sent_before_shell = sent();
        // What a sysop might do at the prompt.
        pc::dos_change_dir("\\");
        pc::dos_set_drive(3);
        pc::dos_change_dir("GAMES");
        clock.advance_ms(3 * 60'000);
    };
    type_key(key_alt_d);
    type_key('k');
    EXPECT_EQ(term_getch(), 'k');

    EXPECT_EQ(interpreter.commands, std::vector<std::string>{""}) << "COMMAND.COM, no arguments";
    EXPECT_EQ(sent_before_shell, yellow + told);
    // The sysop's screen, status rows included, is cleared; the banner went
    // to standard output, which the teletype put on row 1.
    EXPECT_EQ(screen_in_shell[0], banner.substr(0, banner.size() - 1) + std::string(80 - banner.size() + 1, ' '));
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(screen_in_shell[static_cast<std::size_t>(r - 1)], std::string(80, ' ')) << r;
    EXPECT_EQ(cursor_in_shell_row, 2);
    EXPECT_EQ(cursor_in_shell_column, 1);
    EXPECT_EQ(console.output.find("Type EXIT"), std::string::npos) << "not plain text while the screen is taken";

    std::string dir_now;
    EXPECT_EQ(pc::dos_get_drive(), 2);
    ASSERT_TRUE(pc::dos_get_cur_dir(0, dir_now));
    EXPECT_EQ(dir_now, "DOORS\\MQ");
    EXPECT_EQ(sent(), repaint(true));
    expect_window_restored();
    EXPECT_EQ(local_fg, 12);
    EXPECT_EQ(local_bg, 1);
    EXPECT_EQ(cursor_row(), 9);
    EXPECT_EQ(cursor_column(), 30);
    EXPECT_EQ(row_text(24, 66, 79), "Time On  :   3");
    EXPECT_EQ(cell(25, 1).attr, 0x70);
}

TEST_F(ShellTest, BytesTheCallerTypesDuringTheShellAreReadAfterwardsInOrder) {
    remote_call();
    std::string typed;
    for (int i = 0; i < 300; ++i) typed += static_cast<char>('!' + i % 90);
    interpreter.session = [&] { receive(typed); };
    type_key(key_alt_d);
    std::string read;
    for (std::size_t i = 0; i < typed.size(); ++i) read += static_cast<char>(term_getch());
    EXPECT_EQ(read, typed);
}

TEST_F(ShellTest, WithoutAnInterpreterTheCallerGetsTheMessageAndTheRepaintAtOnce) {
    remote_call();
    draw_board_screen();
    interpreter.present = false;
    const std::string before = clock_text();
    shell_to_dos();
    EXPECT_TRUE(interpreter.commands.empty());
    EXPECT_EQ(sent(), yellow + told + repaint(true));
    EXPECT_EQ(clock_text(), before);
    expect_window_restored();
    EXPECT_EQ(cursor_row(), 9);
    EXPECT_EQ(cursor_column(), 30);
}

TEST_F(ShellTest, WithoutAnsiTheRepaintIsTextOnly) {
    call_context.ansi_enabled = 0;
    remote_call();
    draw_board_screen();
    shell_to_dos();
    EXPECT_EQ(interpreter.commands.size(), 1u);
    EXPECT_EQ(sent(), told + repaint(false));
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(row_text(r, 1, r == 23 ? 78 : 80), shot.rows[static_cast<std::size_t>(r - 1)].substr(0, r == 23 ? 78 : 80));
}

TEST_F(ShellTest, BeforeTheScreenIsTakenTheBannerIsPlainText) {
    pc::host_services().screen = nullptr;
    local_call();
    shell_to_dos();
    EXPECT_EQ(console.output, banner);
}

}  // namespace
}  // namespace terminal_test
