// The setup toolkit on a fresh virtual PC: cells and the cursor read back
// from video memory and int 10h, keys typed through a scripted keyboard
// (with probes that look at the screen between two keys), tones counted at
// the speaker, and a BIOS clock that moves one tick each time it is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/machine.h"
#include "setup/ui/toolkit.h"
#include "tests/support/test_machine.h"
#include "tests/support/text_screen.h"

namespace setup_ui_test {

using Cell = test::TextCell;

// Row 0-24, column 0-79, straight from video memory.
inline Cell cell(int row, int column) { return test::text_cell(row, column); }
inline void poke_cell(int row, int column, uint8_t ch, uint8_t attr) {
    const auto at = static_cast<uint16_t>((row * 80 + column) * 2);
    pc::pokeb(0xB800, at, ch);
    pc::pokeb(0xB800, static_cast<uint16_t>(at + 1), attr);
}
inline std::string row_text(int row, int first = 0, int last = 79) {
    std::string text;
    for (int column = first; column <= last; ++column) text += static_cast<char>(cell(row, column).ch);
    return text;
}
inline std::vector<uint8_t> screen_bytes() {
    const uint8_t* p = pc::mem_ptr(0xB800, 0, 4000);
    return {p, p + 4000};
}
// A screen of distinct cells, so that a misplaced cell shows.
inline void fill_pattern() {
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            poke_cell(row, column, static_cast<uint8_t>('!' + (row * 80 + column) % 90),
                      static_cast<uint8_t>((row * 7 + column) % 256));
        }
    }
}

struct Cursor {
    int row, column, start, end;
    bool operator==(const Cursor&) const = default;
};
// What the video BIOS reports for page 0.
inline Cursor bios_cursor() {
    pc::Regs r;
    r.ah() = 0x03;
    r.bh() = 0;
    pc::intr(0x10, r);
    return {r.dh(), r.dl(), r.ch(), r.cl()};
}
inline bool cursor_hidden() { return bios_cursor().start == 15 && bios_cursor().end == 0; }
inline bool cursor_shown() { return bios_cursor().start == 6 && bios_cursor().end == 7; }

// Key codes as the keyboard BIOS holds them.
inline uint16_t ch(int c) { return static_cast<uint16_t>(c & 0xFF); }
inline uint16_t ext(int scan) { return static_cast<uint16_t>(scan << 8); }

// Keys as the user types them. A probe runs once every key before it has
// been read and the program waits for the next one.
class ScriptedKeyboard final : public pc::KeyboardHost {
public:
    bool next_key(uint16_t& code, bool asked) override {
        for (;;) {
            if (script_.empty()) {
                if (asked && ++starved_ > 1000) {
                    std::fprintf(stderr, "the program waits for a key the test never types\n");
                    std::_Exit(97);
                }
                return false;
            }
            Step& step = script_.front();
            if (!step.probe) {
                code = step.code;
                script_.pop_front();
                return true;
            }
            // Keys before the probe are still in the BIOS buffer: not yet.
            if (pc::peekw(0x40, 0x1A) != pc::peekw(0x40, 0x1C) || !asked) return false;
            auto probe = std::move(step.probe);
            script_.pop_front();
            probe();
        }
    }
    void type(std::initializer_list<uint16_t> codes) {
        for (const uint16_t c : codes) script_.push_back({c, {}});
    }
    void type_text(std::string_view text) {
        for (const char c : text) script_.push_back({ch(static_cast<uint8_t>(c)), {}});
    }
    void probe(std::function<void()> fn) { script_.push_back({0, std::move(fn)}); }
    bool done() const { return script_.empty(); }

private:
    struct Step {
        uint16_t code;
        std::function<void()> probe;
    };
    std::deque<Step> script_;
    int starved_ = 0;
};

class ToneCounter final : public pc::ScreenHost {
public:
    void take_over() override {}
    void bell() override { ++tones; }
    int tones = 0;
};

class ToolkitTest : public test::MachineTest {
protected:
    void SetUp() override {
        test::MachineTest::SetUp();
        pc::host_services().screen = &screen;
        pc::host_services().keyboard = &keyboard;
        bios_clock = pc::read_vector(0x1A);
        pc::install_service(0x1A, [this](pc::Regs& r) {
            if (r.ah() != 0x00) return;
            const uint32_t t = next_tick ? next_tick() : ticks++;
            ++tick_reads;
            r.cx = static_cast<uint16_t>(t >> 16);
            r.dx = static_cast<uint16_t>(t & 0xFFFF);
            r.al() = 0;
        });
        scr_set_theme();
        scr_field(field_op::reset, 0, 0, 0, 0, 0, nullptr);
        scr_fail_allocations_after(-1);
    }
    void TearDown() override {
        pc::host_services().keyboard = nullptr;
        pc::host_services().screen = nullptr;
        test::MachineTest::TearDown();
    }

    int tones() const { return screen.tones; }

    ScriptedKeyboard keyboard;
    ToneCounter screen;
    pc::FarPtr bios_clock;        // the machine's own int 1Ah
    uint32_t ticks = 1000;        // the count the next read of the clock yields
    std::function<uint32_t()> next_tick;  // replaces the counting when set
    int tick_reads = 0;
};

}  // namespace setup_ui_test
