// The setup program on a fresh virtual PC, run in a child process: keys
// typed through the PC keyboard, and what the child left behind (video
// memory, the cursor, the tones sounded, how it ended) read back by the
// parent. A run ends when the program exits, or when it waits for a key
// after the last scripted one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pc/host/boot.h"
#include "pc/host/services.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/machine.h"
#include "pc/host/manual_clock.h"
#include "pc/video.h"
#include "setup/app/setup.h"
#include "tests/support/test_machine.h"
#include "tests/support/text_screen.h"

namespace setup_test {

// BIOS key codes: scan code << 8 | character code.
namespace keys {
inline constexpr uint16_t enter = 0x1C0D, esc = 0x011B, tab = 0x0F09, backspace = 0x0E08;
inline constexpr uint16_t shift_tab = 0x0F00, f1 = 0x3B00, f3 = 0x3D00, f10 = 0x4400;
inline constexpr uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
inline constexpr uint16_t home = 0x4700, end = 0x4F00, ins = 0x5200, del = 0x5300;
}  // namespace keys

// How a run ended.
inline constexpr int keys_used_up = 42;    // waiting for a key after the last one

struct Cell {
    uint8_t ch = 0;
    uint8_t attr = 0;
    bool operator==(const Cell&) const = default;
};

struct Shot {
    int exit_code = -1;
    std::vector<std::string> chars, attrs;  // 25 rows of 80
    int cursor_row = -1, cursor_col = -1;
    bool cursor_visible = false;
    int bells = 0;

    Cell cell(int row, int col) const {
        return {static_cast<uint8_t>(chars.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col))),
                static_cast<uint8_t>(attrs.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col)))};
    }
    std::string text(int row, int col, std::size_t length) const {
        return chars.at(static_cast<std::size_t>(row)).substr(static_cast<std::size_t>(col), length);
    }
    // True when every cell of text at (row, col) has attribute `attr`.
    bool shows(int row, int col, std::string_view expected, int attr) const {
        if (text(row, col, expected.size()) != expected) return false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (cell(row, col + static_cast<int>(i)).attr != attr) return false;
        }
        return true;
    }
    bool same_screen(const Shot& other) const { return chars == other.chars && attrs == other.attrs; }
};

// Keys, then the point at which the program has to wait for more.
class KeyScript final : public pc::KeyboardHost {
public:
    bool next_key(uint16_t& code, bool asked) override {
        if (!keys.empty()) {
            code = keys.front();
            keys.pop_front();
            return true;
        }
        // The BIOS buffer may still hold keys taken earlier.
        const bool buffer_empty = pc::peekw(0x40, 0x1A) == pc::peekw(0x40, 0x1C);
        if (asked && buffer_empty) pc::dos_exit(keys_used_up);
        return false;
    }
    std::deque<uint16_t> keys;
};

// Counts the tones; the screen itself is video memory.
class CountingScreen final : public pc::ScreenHost {
public:
    void take_over() override {}
    void bell() override { ++bells; }
    int bells = 0;
};

// Every reading of the clock moves it on a little, so the tone's busy wait
// on the tick count ends.
class SteppingClock final : public pc::Clock {
public:
    explicit SteppingClock(pc::ManualClock& base) : base_(base) {}
    pc::DateTime now() override {
        base_.advance_ms(5);
        return base_.now();
    }
    void on_idle(int ms) override { base_.on_idle(ms); }
    bool is_real() const override { return false; }
    void pause(int ms) override { base_.pause(ms); }

private:
    pc::ManualClock& base_;
};

namespace detail {
inline CountingScreen* screen = nullptr;

// The exit handler of a child run: what the parent reads back, on DOS
// standard output as plain text.
inline void report() {
    pc::set_stdout_route(nullptr);
    const pc::VideoView view = pc::video_view();
    std::string out = "\n@@setup\n" + std::to_string(screen->bells) + " " + std::to_string(view.cursor_row) + " " +
                      std::to_string(view.cursor_col) + " " + (view.cursor_visible ? "1" : "0") + "\n";
    for (int row = 0; row < 25; ++row) {
        out += test::text_row_chars(row) + test::text_row_attrs(row);
    }
    pc::dos_write(out);
}

inline Shot parse(const test::ChildResult& child) {
    Shot r;
    r.exit_code = child.exit_code;
    const std::string marker = "\n@@setup\n";
    const std::size_t at = child.output.rfind(marker);
    if (at == std::string::npos) return r;
    std::string rest = child.output.substr(at + marker.size());
    const std::size_t nl = rest.find('\n');
    if (nl == std::string::npos || rest.size() < nl + 1 + 25 * 160) return r;
    int visible = 0;
    if (std::sscanf(rest.substr(0, nl).c_str(), "%d %d %d %d", &r.bells, &r.cursor_row, &r.cursor_col, &visible) != 4)
        return r;
    r.cursor_visible = visible != 0;
    rest.erase(0, nl + 1);
    for (int row = 0; row < 25; ++row) {
        r.chars.push_back(rest.substr(static_cast<std::size_t>(row) * 160, 80));
        r.attrs.push_back(rest.substr(static_cast<std::size_t>(row) * 160 + 80, 80));
    }
    return r;
}
}  // namespace detail

class SetupTest : public test::MachineTest {
protected:
    void SetUp() override {
        test::MachineTest::SetUp();
        pc::host_services().clock = &stepping;
        pc::host_services().screen = &screen;
        pc::host_services().keyboard = &script;
        pc::boot(pc::MachineConfig{}, pc::host_services());
        detail::screen = &screen;
    }
    void TearDown() override {
        pc::host_services().keyboard = nullptr;
        pc::host_services().screen = nullptr;
        detail::screen = nullptr;
        test::MachineTest::TearDown();
    }

    void type(std::initializer_list<uint16_t> codes) {
        for (const uint16_t c : codes) script.keys.push_back(c);
    }
    void type(std::string_view text) {
        for (const char c : text) script.keys.push_back(static_cast<uint8_t>(c));
    }
    void type_n(uint16_t code, int times) {
        for (int i = 0; i < times; ++i) script.keys.push_back(code);
    }

    // The whole program from its start, with the keys typed so far. The
    // script is used up by the child; the parent's copy is emptied.
    Shot run_setup() {
        const test::ChildResult child = test::run_in_child([] {
            pc::dos_atexit(detail::report);
            setup_start();
        });
        script.keys.clear();
        return detail::parse(child);
    }
    Shot run_setup(std::initializer_list<uint16_t> codes) {
        type(codes);
        return run_setup();
    }

    KeyScript script;
    CountingScreen screen;
    SteppingClock stepping{clock};
};

}  // namespace setup_test
