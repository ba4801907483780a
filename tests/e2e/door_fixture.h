// The built door in a scratch door directory, with the sysop's terminal on
// a pty and the caller on a pty (through the UART) or a socket pair
// (through the FOSSIL driver); both screens are read back with libvterm.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/caller_line.h"
#include "tests/support/pty_screen.h"
#include "tests/support/real_time.h"
#include "tests/support/screen_checks.h"

namespace e2e {

namespace fs = std::filesystem;

inline constexpr int wait_ms = 5000;  // bound of every wait for the door
inline const std::string full_prompt = "Do You Want to Add a New Message (y/N/d <To Delete Data File>)?";
inline const std::string write_prompt = "Do You Want to Add a New Message (y/N)?";
inline const std::string key_prompt = "Press a Key to Continue...";
inline const std::string reset_colour = "\x1b[0;37;40m";
inline const std::string clear_screen = "\x1b[2J";

struct Caller {
    int port = 2;
    long baud = 2400;
    std::string name = "JOHN DOE";
    int security = 20;
    int minutes = 45;
    bool ansi = true;
    std::string alias = "Johnny";
};

// DOOR.SYS as a BBS writes it: 36 lines, the ones the door reads filled in.
inline std::string door_sys(const Caller& c) {
    std::vector<std::string> lines(36, "0");
    lines[0] = "COM" + std::to_string(c.port) + ":";
    lines[1] = std::to_string(c.baud);
    lines[9] = c.name;
    lines[14] = std::to_string(c.security);
    lines[18] = std::to_string(c.minutes);
    lines[19] = c.ansi ? "GR" : "NG";
    lines[35] = c.alias;
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

struct Board {
    std::string drop_path = "NODE1";
    int locked = 0;
    std::string alias = "Y";
    int min_read = 10, min_write = 10, min_delete = 20;
    std::string date_style = "F";
    std::string data_file = "MARQUEL2.DAT";
};

inline std::string config(const Board& b) {
    const std::string lines[] = {"GAP",  b.drop_path, "Test BBS", "Sysop", std::to_string(b.locked), b.alias,
                                 std::to_string(b.min_read), std::to_string(b.min_write),
                                 std::to_string(b.min_delete), b.date_style, b.data_file};
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

using test::ms_now;
using test::pc_background;
using test::pc_foreground;

// The row of double rules, as the board draws them.
inline std::string rules(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "═";
    return text;
}

inline std::string header_row(const std::string& name, const std::string& date) {
    return rules(6) + " From: " + name + " " + rules(38 - static_cast<int>(name.size())) + " Date: " + date + " " +
           rules(18 - static_cast<int>(date.size()));
}

enum class Line { uart_pty, fossil_socket, none };

// One running door: the sysop's terminal and, unless local, the caller.
struct Session {
    std::unique_ptr<test::PtyScreen> sysop;
    std::unique_ptr<test::CallerLine> caller;
    int64_t started_ms = 0;
    std::string binary = MARQUEL2_BINARY;  // the door to start: the built one unless told

    // The door in `dir` with `args` after the machine option for `line`;
    // the caller's terminal has `caller_rows` rows. `before_exec` runs in
    // the door's process just before the door starts.
    void start(const fs::path& dir, Line line, const std::vector<std::string>& args, int caller_rows = 25,
               const std::function<void()>& before_exec = {}) {
        sysop = std::make_unique<test::PtyScreen>();
        ASSERT_TRUE(sysop->ok());
        std::vector<std::string> argv = {binary};
        if (line == Line::uart_pty) {
            caller = std::make_unique<test::CallerLine>(test::CallerLine::Kind::pty, caller_rows);
            argv.push_back("--com2=" + caller->pty_path());
        } else if (line == Line::fossil_socket) {
            caller = std::make_unique<test::CallerLine>(test::CallerLine::Kind::socket, caller_rows);
            argv.push_back("--fossil=fd:" + std::to_string(caller->door_fd()));
        }
        if (caller) {
            ASSERT_TRUE(caller->ok());
        }
        argv.insert(argv.end(), args.begin(), args.end());
        test::SpawnOptions options;
        options.cwd = dir.string();
        options.before_exec = before_exec;
        started_ms = ms_now();
        ASSERT_TRUE(sysop->spawn(argv, options));
        if (caller) caller->close_door_end();
    }

    void pump(int timeout_ms) {
        if (caller) caller->pump(timeout_ms);
        if (sysop) sysop->pump(timeout_ms);
    }
    // Waits until both screens are quiet (the rest of a frame may still be
    // on its way when the text sought arrived).
    void settle() {
        if (sysop) sysop->settle(50, 1000);
        if (caller) caller->settle(50, 1000);
    }

    // Both screens show `text` (the caller's only when there is one).
    bool both_show(const std::string& text) {
        return wait_until([&] { return sysop->contains(text) && (!caller || caller->contains(text)); });
    }

    // Pumps both screens until `done()` holds (bounded), then lets them settle.
    bool wait_until(const std::function<bool()>& done, int timeout_ms = wait_ms) {
        if (!wait_for(done, timeout_ms)) return false;
        settle();
        return true;
    }
    // The same without the settling: returns as soon as `done()` holds.
    bool wait_for(const std::function<bool()>& done, int timeout_ms = wait_ms) {
        const int64_t deadline = ms_now() + timeout_ms;
        for (;;) {
            pump(0);
            if (done()) return true;
            if (ms_now() > deadline) return false;
            pump(5);
        }
    }

    // The caller's window, rows 1-23, is the sysop's rows 1-23: every glyph,
    // every colour, and the cursor.
    void expect_same_window() {
        settle();
        test::expect_same_window(*caller, *sysop);
    }

    // Waits for the door's end; keeps both screens drained meanwhile.
    int exit_code() {
        const int code = sysop->wait_exit(wait_ms);
        if (caller) caller->settle(20, 500);
        return code;
    }
    // What the sysop's screen showed last, before the terminal was given back.
    std::vector<std::string> last_sysop_screen() const { return test::last_alternate_screen(sysop->output()); }
};

// A scratch door directory: the example's files, NODE1.CFG and NODE1/DOOR.SYS
// for the default caller and board.
class DoorCall : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mqe2e.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const char* name : {"COLORS.DAT", "MARQUEL2.DAT", "BADWORDS.DAT", "MARQUEL1.CFG"}) {
            fs::copy_file(fs::path(EXAMPLES_DIR) / name, dir / name);
        }
        fs::create_directory(dir / "NODE1");
        write("NODE1.CFG", config(Board{}));
        write("NODE1/DOOR.SYS", door_sys(Caller{}));
    }
    void TearDown() override {
        door = Session{};
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void start(Line line, const std::vector<std::string>& args, int caller_rows = 25) {
        door.start(dir, line, args, caller_rows);
    }
    bool both_show(const std::string& text) { return door.both_show(text); }
    void expect_same_window() { door.expect_same_window(); }
    int exit_code() { return door.exit_code(); }
    std::vector<std::string> last_sysop_screen() const { return door.last_sysop_screen(); }
    static bool blank(const std::vector<std::string>& rows) {
        if (rows.size() != 25) return false;
        for (const auto& r : rows) {
            if (!r.empty()) return false;
        }
        return true;
    }

    fs::path dir;
    Session door;
    std::unique_ptr<test::PtyScreen>& sysop = door.sysop;
    std::unique_ptr<test::CallerLine>& caller = door.caller;
};

}  // namespace e2e
