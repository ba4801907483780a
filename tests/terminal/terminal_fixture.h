// A door terminal on a fresh virtual PC: video memory and cursor to read
// back, a scripted local keyboard, a scripted caller line on COM1 through
// the UART, and a clock that runs events at set times while the door waits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/console/console.h"
#include "door/multitask/multitask.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"
#include "pc/host/boot.h"
#include "pc/bios_time.h"
#include "pc/host/manual_clock.h"
#include "pc/host/services.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/machine.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"
#include "tests/support/text_screen.h"

namespace terminal_test {

using Cell = test::TextCell;

// The local screen, read from video memory.
inline Cell cell(int row, int column) { return test::text_cell(row - 1, column - 1); }
inline std::string row_text(int row, int first = 1, int last = 80) {
    std::string text;
    for (int column = first; column <= last; ++column) text += static_cast<char>(cell(row, column).ch);
    return text;
}
inline int cursor_row() { return con_cursor_row(); }
inline int cursor_column() { return con_cursor_column(); }

inline int32_t hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }

// The colour sequence the door sends the caller for a PC attribute.
inline std::string sgr(int attr) {
    char buffer[16];
    return ansi_from_attr(attr, buffer);
}

// The caller's window, rows 1-23 of the local screen: each row's characters
// and attributes.
struct WindowShot {
    std::vector<std::string> rows, attrs;
    uint8_t attr(int row, int column) const {
        return static_cast<uint8_t>(attrs[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)]);
    }
    char ch(int row, int column) const {
        return rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    }
};
inline WindowShot window_shot() {
    WindowShot shot;
    for (int r = 1; r <= 23; ++r) {
        std::string a;
        for (int c = 1; c <= 80; ++c) a += static_cast<char>(cell(r, c).attr);
        shot.rows.push_back(row_text(r));
        shot.attrs.push_back(a);
    }
    return shot;
}
// The last column of a row that a repaint of the window draws: row 23 stops
// short of the corner.
inline int repainted_columns(int row) { return row == 23 ? 78 : 80; }
// The local window shows `shot` again, as far as a repaint draws it.
inline void expect_window(const WindowShot& shot) {
    for (int r = 1; r <= 23; ++r) {
        const int last = repainted_columns(r);
        EXPECT_EQ(row_text(r, 1, last), shot.rows[static_cast<std::size_t>(r - 1)].substr(0, static_cast<std::size_t>(last)))
            << "row " << r;
        for (int c = 1; c <= last; ++c) {
            ASSERT_EQ(cell(r, c).attr, shot.attr(r, c)) << "row " << r << " column " << c;
        }
    }
}
// What the caller is sent for a repaint of `shot`: its characters, with a
// colour sequence wherever the attribute changes when `colours`.
inline std::string repaint_bytes(const WindowShot& shot, bool colours) {
    std::string out;
    int last = 0;
    for (int r = 1; r <= 23; ++r) {
        for (int c = 1; c <= repainted_columns(r); ++c) {
            const int a = shot.attr(r, c);
            if (colours && a != last) out += sgr(a);
            last = a;
            out += shot.ch(r, c);
        }
    }
    return out;
}

// The time of day of the machine's clock as HH:MM:SS.
inline std::string clock_text() {
    const pc::DateTime t = pc::clock().now();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

// Keys as the sysop types them: taken into the BIOS buffer as it has room.
class ScriptedKeyboard final : public pc::KeyboardHost {
public:
    bool next_key(uint16_t& code, bool) override {
        if (keys.empty()) return false;
        code = keys.front();
        keys.pop_front();
        return true;
    }
    std::deque<uint16_t> keys;
};

// The fixture's manual clock, with actions due at set times. The door's
// idle calls move it on; an action runs at the first idle call that finds
// its time reached. A wait that never ends is cut off.
class EventClock final : public pc::Clock {
public:
    explicit EventClock(pc::ManualClock& base) : base_(base) {}
    pc::DateTime now() override { return base_.now(); }
    void on_idle(int ms) override {
        if (watch_) watch_();  // sees what the idle pass that called it saw
        base_.on_idle(ms);
        run_due();
        if (++idle_calls_ > max_idle_calls) {
            std::fprintf(stderr, "the wait did not end\n");
            std::_Exit(97);
        }
    }
    bool is_real() const override { return false; }
    void pause(int ms) override { base_.pause(ms); }

    // Seconds are counted from midnight of the day the clock was set to, so
    // times after the next midnight are 24:00:00 and on.
    void at(int32_t second, std::function<void()> action) { events_.push_back({second, std::move(action)}); }
    void watch(std::function<void()> fn) { watch_ = std::move(fn); }
    void set(const pc::DateTime& t) {
        base_.set(t);
        start_days_ = pc::days_from_date(t.year, t.month, t.day);
    }

private:
    static constexpr int max_idle_calls = 200000;
    int64_t elapsed() {
        const pc::DateTime t = base_.now();
        return (pc::days_from_date(t.year, t.month, t.day) - start_days_) * 86400 + pc::seconds_of_day(t);
    }
    void run_due() {
        for (std::size_t i = 0; i < events_.size();) {
            if (elapsed() >= events_[i].second) {
                auto action = std::move(events_[i].action);
                events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
                action();
            } else {
                ++i;
            }
        }
    }
    struct Event {
        int32_t second;
        std::function<void()> action;
    };
    pc::ManualClock& base_;
    std::vector<Event> events_;
    std::function<void()> watch_;
    int64_t start_days_ = 0;
    int idle_calls_ = 0;
};

// What a door run in a child process left behind when it ended.
struct Report {
    int exit_code = -1;
    std::string time;     // clock at the exit, HH:MM:SS
    std::string sent;     // bytes sent to the caller during the run
    std::string journal;  // lines noted while it ran
    std::vector<std::string> rows, attrs;
    std::string row(int r) const { return r >= 1 && r <= static_cast<int>(rows.size()) ? rows[r - 1] : ""; }
    int attr(int r, int column) const {
        if (r < 1 || r > static_cast<int>(attrs.size())) return -1;
        return static_cast<uint8_t>(attrs[r - 1][static_cast<std::size_t>(column - 1)]);
    }
};

class TerminalTest;

namespace detail {
inline TerminalTest* current = nullptr;
inline std::string journal;
void report_at_exit();
}  // namespace detail

// A line for the journal of a child run.
inline void note(const std::string& line) { detail::journal += line + "\n"; }

class TerminalTest : public test::MachineTest {
protected:
    void SetUp() override {
        test::MachineTest::SetUp();
        pc::host_services().clock = &events;
        pc::host_services().keyboard = &keyboard;
        set_time(12, 0, 0);
        call_reset();
        log_on_at(12, 0, 0);
        std::strcpy(call_context.door_title, "Marquel/2 Version 1.1");
        terminal_reset();
        detail::current = this;
        detail::journal.clear();
    }
    void TearDown() override {
        if (call_context.baud != 0) com_close();
        pc::host_services().keyboard = nullptr;
        detail::current = nullptr;
        test::MachineTest::TearDown();
    }

    // A fresh machine for the call, the console set up and cleared, the
    // multitasking host found (so that idle passes move the clock on).
    void local_call() { start_machine(0); }
    void remote_call(int32_t baud = 2400) { start_machine(baud); }

    void set_time(int h, int m, int s) { events.set({2026, 12, 22, h, m, s, 0}); }
    void log_on_at(int h, int m, int s) {
        call_context.logon_hour = static_cast<int16_t>(h);
        call_context.logon_minute = static_cast<int16_t>(m);
        call_context.logon_second = static_cast<int16_t>(s);
    }

    // A key value as term_getch returns it: 1-255, or 256 + scan code.
    void type_key(int key) {
        keyboard.keys.push_back(static_cast<uint16_t>(key >= 256 ? (key - 256) << 8 : key));
    }
    void type_text(std::string_view text) {
        for (const char c : text) type_key(static_cast<uint8_t>(c));
    }

    void receive(std::string_view bytes) { line.type(bytes); }
    // Everything the door sent since the last call.
    std::string sent() { return line.take_sent(); }
    void set_carrier(bool on) { line.modem.dcd = on; }

    static void fill_screen(uint8_t ch, uint8_t attr) { con_fill(1, 1, 25, 80, ch, attr); }

    // Runs `body` in a child process and reports how the door ended.
    Report run_door(const std::function<void()>& body) {
        sent();
        const test::ChildResult child = test::run_in_child([&] {
            pc::dos_atexit(detail::report_at_exit);
            body();
        });
        return parse(child);
    }

    EventClock events{clock};
    ScriptedKeyboard keyboard;
    test::ScriptedLine line;

private:
    friend void detail::report_at_exit();

    void start_machine(int32_t baud) {
        pc::MachineConfig config;
        pc::host_services().com[0] = &line;
        pc::boot(config, pc::host_services());
        mt_detect();
        con_init();
        local_ansi_puts("\x1b[0m");  // the colour a fresh run starts with
        con_fill(1, 1, 25, 80, ' ', 0x07);
        con_cursor_move(1, 1);
        call_context.baud = baud;
        if (baud != 0) {
            call_context.port = 1;
            com_open(1);
            com_set_port(baud, 8, 0, 1);
            sent();
        }
    }

    static Report parse(const test::ChildResult& child) {
        Report r;
        r.exit_code = child.exit_code;
        const std::string marker = "\n@@report\n";
        const std::size_t at = child.output.rfind(marker);
        if (at == std::string::npos) return r;
        std::string rest = child.output.substr(at + marker.size());
        auto take = [&rest](std::size_t n) {
            std::string part = rest.substr(0, n);
            rest.erase(0, n);
            return part;
        };
        auto take_counted = [&]() {
            const std::size_t nl = rest.find('\n');
            const std::size_t n = std::stoul(rest.substr(0, nl));
            rest.erase(0, nl + 1);
            return take(n);
        };
        r.time = take(8);
        take(1);
        r.sent = take_counted();
        r.journal = take_counted();
        for (int row = 0; row < 25; ++row) {
            r.rows.push_back(take(80));
            r.attrs.push_back(take(80));
        }
        return r;
    }
};

namespace detail {
// The exit handler of a child run: everything the parent checks, written to
// DOS standard output (the captured channel) as counted fields.
inline void report_at_exit() {
    pc::set_stdout_route(nullptr);
    std::string out = "\n@@report\n" + clock_text() + "\n";
    const std::string sent = current->sent();
    out += std::to_string(sent.size()) + "\n" + sent;
    out += std::to_string(journal.size()) + "\n" + journal;
    for (int row = 1; row <= 25; ++row) {
        std::string chars, attrs;
        for (int column = 1; column <= 80; ++column) {
            chars += static_cast<char>(cell(row, column).ch);
            attrs += static_cast<char>(cell(row, column).attr);
        }
        out += chars + attrs;
    }
    pc::dos_write(out);
}
}  // namespace detail

}  // namespace terminal_test
