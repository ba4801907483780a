// The sysop terminal on a real pty, read back through libvterm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "door/console/console.h"
#include "host/event_loop.h"
#include "host/options.h"
#include "host/real_clock.h"
#include "host/sysop_terminal.h"
#include "pc/host/boot.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/pty_screen.h"

namespace {

constexpr int wait_ms = 5000;

// In the child: the virtual PC bound to the host as the programs have it,
// with the sysop terminal on the pty; `program` runs, then the machine exits.
int run_machine(const std::function<void()>& program, pc::Adapter adapter = pc::Adapter::vga,
                const host::Options& options = {}) {
    static host::RealClock real_clock;
    static pc::HostServices& services = *new pc::HostServices;  // read up to the process's end
    services.clock = &real_clock;
    services.wait = &host::event_loop();
    host::SysopConsole console;
    std::string error;
    if (!host::open_sysop_console(options, console, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    services.console = console.text;
    services.screen = console.terminal;
    services.keyboard = console.terminal;
    services.end = [](int code) {
        std::fflush(nullptr);
        std::exit(code);
    };
    pc::MachineConfig config;
    config.adapter = adapter;
    pc::boot(config, services);
    host::start_sysop_console();
    program();
    pc::dos_exit(0);
}

// The program's key loop: waits for `key` (other keys are dropped).
void wait_key(int key) {
    while (con_get_key() != key) {
    }
}

void clear_screen() {
    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_cursor_move(1, 1);
}

int bios_key() {
    pc::Regs r;
    r.ah() = 0x00;
    pc::intr(0x16, r);
    return r.ax;
}

TEST(SysopTerminal, DrawsGlyphsColoursBlinkAndTheCursor) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            clear_screen();
            con_put_cell(1, 1, 0xCD, 0x1E);  // ═ yellow on blue
            con_put_cell(1, 2, 0xFE, 0x4F);  // ■ white on red
            con_put_cell(1, 3, 0x01, 0x07);  // ☺: control codes are glyphs
            con_put_cell(1, 4, 'A', 0x8A);   // blinking light green
            con_put_cell(1, 5, 0xB1, 0x70);  // ▒ black on light grey
            con_write_string(3, 1, "Marquel/2");
            con_cursor_move(10, 20);
            wait_key('q');
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("═■☺A▒", wait_ms)) << pty.screen_text();
    ASSERT_TRUE(pty.wait_until([&] { return pty.cursor().row == 9 && pty.cursor().col == 19; }, wait_ms));
    EXPECT_TRUE(pty.alt_screen());

    const test::ScreenCell frame = pty.cell(0, 0);
    EXPECT_EQ(frame.fg, 11) << "yellow is bright brown";
    EXPECT_EQ(frame.bg, 4) << "the terminal's blue";
    EXPECT_FALSE(frame.blink);
    const test::ScreenCell block = pty.cell(0, 1);
    EXPECT_EQ(block.fg, 15);
    EXPECT_EQ(block.bg, 1) << "the terminal's red";
    const test::ScreenCell smile = pty.cell(0, 2);
    EXPECT_EQ(smile.text, "☺");
    const test::ScreenCell blinking = pty.cell(0, 3);
    EXPECT_TRUE(blinking.blink);
    EXPECT_EQ(blinking.fg, 10);
    EXPECT_EQ(blinking.bg, 0);
    EXPECT_EQ(pty.cell(0, 4).fg, 0);
    EXPECT_EQ(pty.cell(0, 4).bg, 7);
    EXPECT_EQ(pty.row_text(2), "Marquel/2");
    EXPECT_TRUE(pty.cursor().visible);

    pty.type("q");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
    EXPECT_FALSE(pty.alt_screen()) << "given back at exit";
}

TEST(SysopTerminal, CursorShapeAndHiding) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            clear_screen();
            con_write_string(1, 1, "underline");
            wait_key('1');
            pc::Regs r;
            r.ah() = 0x01;
            r.cx = 0x0007;  // a full block
            pc::intr(0x10, r);
            con_write_string(1, 1, "block    ");
            wait_key('2');
            con_cursor_off();
            con_write_string(1, 1, "hidden   ");
            wait_key('3');
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("underline", wait_ms));
    EXPECT_TRUE(pty.wait_until([&] { return pty.cursor().shape == 2; }, wait_ms)) << "lines 6-7: an underline cursor " << ::testing::PrintToString(pty.output());
    EXPECT_TRUE(pty.cursor().visible);
    pty.type("1");
    ASSERT_TRUE(pty.wait_for_text("block", wait_ms));
    ASSERT_TRUE(pty.wait_until([&] { return pty.cursor().shape == 1; }, wait_ms));
    pty.type("2");
    ASSERT_TRUE(pty.wait_for_text("hidden", wait_ms));
    ASSERT_TRUE(pty.wait_until([&] { return !pty.cursor().visible; }, wait_ms));
    pty.type("3");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
}

TEST(SysopTerminal, OnlyWhatChangedIsSent) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            for (int r = 1; r <= 25; ++r) {
                for (int c = 1; c <= 80; ++c) con_put_cell(r, c, 'a' + (r + c) % 26, (r * 3 + c) & 0x7F);
            }
            con_write_string(12, 30, "full screen");
            wait_key('x');
            con_put_cell(20, 40, 0xDB, 0x0C);
            wait_key('y');
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("full screen", wait_ms));
    pty.settle();
    const std::size_t before = pty.output().size();
    EXPECT_GT(before, 2000u);
    pty.type("x");
    ASSERT_TRUE(pty.wait_until([&] { return pty.cell(19, 39).text == "█"; }, wait_ms));
    pty.settle();
    EXPECT_LT(pty.output().size() - before, 80u) << "one cell changed, a few bytes sent";
    EXPECT_EQ(pty.cell(19, 39).fg, 9);
    pty.type("y");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
}

TEST(SysopTerminal, StartUpTextStaysInTheNormalScreenAndTheLastScreenLinesAreLeft) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            pc::dos_printf("\xFE Local Logon\n\xFE Please enter your name: ");
            char name[40];
            if (!pc::dos_read_line(name, sizeof name)) pc::dos_exit(2);
            clear_screen();
            con_write_string(5, 10, "the door's screen");
            pc::dos_printf("Hello %s\n", name);  // standard output now goes through the screen
            wait_key('q');
            // Like a program that says goodbye on a cleared screen.
            clear_screen();
            con_write_string(1, 1, "GOODBYE FROM THE DOOR");
            con_cursor_move(2, 1);
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("Please enter your name:", wait_ms));
    EXPECT_FALSE(pty.alt_screen());
    EXPECT_EQ(pty.row_text(0), "■ Local Logon");
    pty.type("Sysop\r");
    ASSERT_TRUE(pty.wait_for_text("the door's screen", wait_ms)) << pty.screen_text();
    EXPECT_TRUE(pty.alt_screen());
    EXPECT_EQ(pty.row_text(0), "Hello Sysop");
    EXPECT_FALSE(pty.contains("Local Logon")) << "the log-on stays behind in the normal screen";
    pty.type("q");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
    EXPECT_FALSE(pty.alt_screen());
    EXPECT_EQ(pty.row_text(0), "■ Local Logon");
    EXPECT_EQ(pty.row_text(1), "■ Please enter your name: Sysop");
    EXPECT_EQ(pty.row_text(2), "GOODBYE FROM THE DOOR") << "what the screen showed above the cursor is left";
    EXPECT_EQ(pty.cursor().row, 3);
}

TEST(SysopTerminal, KeysArriveAsBiosCodes) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            clear_screen();
            con_write_string(1, 1, "ready");
            for (int n = 1;; ++n) {
                const int key = bios_key();
                char text[32];
                std::snprintf(text, sizeof text, "%03d:%04X", n, key);
                con_write_string(2, 1, text);
                if (key == 0x1071) return;  // q
            }
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("ready", wait_ms));
    struct {
        const char* bytes;
        const char* shown;
    } const cases[] = {
        {"a", "001:1E61"},
        {"\x1BOP", "002:3B00"},        // F1
        {"\x1B[21~", "003:4400"},      // F10
        {"\x1B" "d", "004:2000"},      // Alt-D
        {"\x1B[[B", "005:3C00"},       // F2, linux console
        {"\x1B[24;80R" "\r", "006:1C0D"},  // a cursor report is no key
        {"\x1B", "007:011B"},          // Esc alone, after the timeout
        {"\x7F", "008:0E08"},
        {"\xE2\x95\x90", "009:00CD"},  // ═ typed as UTF-8
        {"\x1B[Z", "010:0F00"},
    };
    for (const auto& c : cases) {
        pty.type(c.bytes);
        EXPECT_TRUE(pty.wait_for_text(c.shown, wait_ms)) << c.shown << "\n" << pty.screen_text();
    }
    pty.type("q");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
}

TEST(SysopTerminal, APasteLongerThanTheKeyQueueArrivesWhole) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            clear_screen();
            con_write_string(1, 1, "ready");
            // Busy until the whole paste has arrived at the terminal, so it
            // piles up behind the BIOS buffer, then read every key.
            pc::delay(300);
            std::string got;
            for (;;) {
                const int key = bios_key() & 0xFF;
                if (key == '.') break;
                got += static_cast<char>(key);
            }
            con_write_string(2, 1, ("got " + std::to_string(got.size())).c_str());
            con_write_string(3, 1, got.substr(got.size() - 10).c_str());
            for (;;) bios_key();
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("ready", wait_ms));
    std::string paste;
    for (int i = 0; i < 150; ++i) paste += static_cast<char>('a' + i % 26);
    pty.type(paste + ".");
    EXPECT_TRUE(pty.wait_for_text("got 150", wait_ms)) << pty.screen_text();
    EXPECT_TRUE(pty.wait_for_text(paste.substr(140), wait_ms)) << pty.screen_text();
}

TEST(SysopTerminal, SmallTerminalGetsANoteAndAResizeRedraws) {
    test::PtyScreen pty(20, 60);
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            clear_screen();
            con_write_string(25, 1, "bottom row");
            wait_key('q');
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("needs a terminal of 80 x 25", wait_ms)) << pty.screen_text();
    EXPECT_FALSE(pty.contains("bottom row"));
    pty.resize(25, 80);
    ASSERT_TRUE(pty.wait_until([&] { return pty.row_text(24) == "bottom row"; }, wait_ms)) << pty.screen_text();
    EXPECT_FALSE(pty.contains("needs a terminal"));
    pty.resize(30, 100);  // bigger is fine too
    pty.settle();
    EXPECT_EQ(pty.row_text(24), "bottom row");
    pty.type("q");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
}

TEST(SysopTerminal, EightColourTerminalShowsBrightAsBold) {
    test::PtyScreen pty;
    test::SpawnOptions options;
    options.env = {"TERM=xterm"};
    ASSERT_TRUE(pty.run(
        [] {
            return run_machine([] {
                con_init();
                clear_screen();
                con_put_cell(1, 1, 'Y', 0x1E);
                con_put_cell(1, 2, 'g', 0x02);
                con_write_string(2, 1, "eight");
                wait_key('q');
            });
        },
        options));
    ASSERT_TRUE(pty.wait_for_text("eight", wait_ms));
    EXPECT_EQ(pty.cell(0, 0).fg, 3);
    EXPECT_TRUE(pty.cell(0, 0).bold);
    EXPECT_EQ(pty.cell(0, 0).bg, 4);
    EXPECT_EQ(pty.cell(0, 1).fg, 2);
    EXPECT_FALSE(pty.cell(0, 1).bold);
    pty.type("q");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
}

TEST(SysopTerminal, DisplaySwitchedOffKeepsTheLastFrame) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.run([] {
        return run_machine(
            [] {
                con_init();
                clear_screen();
                con_write_string(1, 1, "ONE");
                wait_key('x');
                pc::outp(0x3D8, 0x25);
                con_write_string(1, 1, "TWO");
                wait_key('y');
                pc::outp(0x3D8, pc::peekb(0x40, 0x65));
                wait_key('z');
            },
            pc::Adapter::cga);
    }));
    ASSERT_TRUE(pty.wait_for_text("ONE", wait_ms));
    pty.type("x");
    pty.settle(200);
    EXPECT_EQ(pty.row_text(0), "ONE") << "dark display: the terminal keeps what it showed";
    pty.type("y");
    ASSERT_TRUE(pty.wait_for_text("TWO", wait_ms));
    pty.type("z");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
}

TEST(SysopTerminal, SpeakerToneRingsTheTerminalBell) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            clear_screen();
            pc::outp(0x43, 0xB6);
            const uint8_t kept = pc::inp(0x61);
            pc::outp(0x42, 0x12);
            pc::outp(0x42, 0x1F);
            pc::outp(0x61, kept | 3);
            pc::delay(100);
            pc::outp(0x61, kept);
            con_write_string(1, 1, "beeped");
            wait_key('q');
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("beeped", wait_ms));
    EXPECT_EQ(pty.bells(), 1);
    pty.type("q");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
}

TEST(SysopTerminal, CommandInterpreterGetsTheNormalTerminal) {
    test::PtyScreen pty;
    ASSERT_TRUE(pty.run([] {
        return run_machine([] {
            con_init();
            clear_screen();
            con_write_string(3, 3, "DOOR SCREEN");
            std::vector<uint8_t> saved(4000);
            con_save(1, 1, 25, 80, saved.data());
            wait_key('d');
            clear_screen();
            pc::dos_printf("Type EXIT to return to the door.....\n");
            host::release_sysop_terminal();
            // The command interpreter: its own prompt, a cooked line read.
            const char prompt[] = "C:\\> ";
            if (::write(1, prompt, sizeof prompt - 1) < 0) pc::dos_exit(4);
            char line[64];
            ssize_t n = 0;
            do {
                n = ::read(0, line, sizeof line);
            } while (n > 0 && line[n - 1] != '\n');
            host::retake_sysop_terminal();
            con_restore(1, 1, 25, 80, saved.data());
            wait_key('q');
        });
    }));
    ASSERT_TRUE(pty.wait_for_text("DOOR SCREEN", wait_ms));
    pty.type("d");
    ASSERT_TRUE(pty.wait_for_text("C:\\>", wait_ms)) << pty.screen_text();
    EXPECT_FALSE(pty.alt_screen());
    EXPECT_TRUE(pty.contains("Type EXIT to return to the door.....\nC:\\>")) << pty.screen_text();
    pty.type("exit\n");
    ASSERT_TRUE(pty.wait_until([&] { return pty.alt_screen() && pty.contains("DOOR SCREEN"); }, wait_ms))
        << pty.screen_text();
    pty.type("q");
    EXPECT_EQ(pty.wait_exit(wait_ms), 0);
}

TEST(SysopTerminal, ConsoleOnATerminalDevice) {
    test::PtyScreen sysop;  // the sysop's terminal, named by --console=PATH
    test::PtyScreen own;    // the program's own stdin/stdout
    const std::string path = sysop.slave_path();
    ASSERT_TRUE(own.run([path] {
        host::Options options;
        options.console = {host::ConsoleKind::device, path};
        return run_machine(
            [] {
                pc::dos_printf("starting\n");
                con_init();
                clear_screen();
                con_write_string(2, 2, "on the device");
                wait_key('q');
            },
            pc::Adapter::vga, options);
    }));
    ASSERT_TRUE(sysop.wait_for_text("on the device", wait_ms)) << sysop.screen_text();
    EXPECT_TRUE(sysop.alt_screen());
    sysop.type("q");
    EXPECT_EQ(own.wait_exit(wait_ms), 0);
    sysop.settle();
    EXPECT_EQ(sysop.row_text(0), "starting") << "start-up text goes to the sysop's terminal too";
    EXPECT_FALSE(own.contains("starting"));
    EXPECT_FALSE(own.contains("on the device"));
}

// Without a sysop console nothing is drawn and standard output goes to stderr.
void expect_no_console(const host::Options& options) {
    test::PtyScreen own;
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    ASSERT_TRUE(own.run([&] {
        ::dup2(err[1], 2);
        ::close(err[0]);
        return run_machine(
            [] {
                con_init();
                clear_screen();
                con_write_string(2, 2, "nobody sees this");
                pc::dos_printf("\xFE to stderr\n");
            },
            pc::Adapter::vga, options);
    }));
    ::close(err[1]);
    EXPECT_EQ(own.wait_exit(wait_ms), 0);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    EXPECT_EQ(text, "\u25A0 to stderr\n") << "code page 437 shown as UTF-8";
    EXPECT_FALSE(own.alt_screen());
    EXPECT_FALSE(own.contains("nobody sees this"));
    EXPECT_EQ(own.output(), "") << "nothing reaches the terminal on stdin/stdout";
}

TEST(SysopTerminal, ConsoleNone) {
    host::Options options;
    options.console = {host::ConsoleKind::none, {}};
    expect_no_console(options);
}

TEST(SysopTerminal, NoConsoleByDefaultWhenALineIsOnStdio) {
    host::Options options;
    options.com[1] = host::parse_line_form("stdio");
    expect_no_console(options);
    host::Options fossil;
    fossil.fossil = host::parse_line_form("stdio");
    expect_no_console(fossil);
}

TEST(SysopTerminal, UnusableConsolesAreReported) {
    host::SysopConsole console;
    std::string error;
    host::Options options;
    options.console = {host::ConsoleKind::device, "/nonexistent/tty9"};
    EXPECT_FALSE(host::open_sysop_console(options, console, error));
    EXPECT_EQ(error, "--console: /nonexistent/tty9: No such file or directory");
    options.console = {host::ConsoleKind::device, "/dev/null"};
    EXPECT_FALSE(host::open_sysop_console(options, console, error));
    EXPECT_EQ(error, "--console: /dev/null: not a terminal");
    options.console = {host::ConsoleKind::tty, {}};
    options.com[0] = host::parse_line_form("stdio");
    EXPECT_FALSE(host::open_sysop_console(options, console, error));
    EXPECT_EQ(error, "--console=tty: standard input and output carry the caller's line");
}

}  // namespace
