// A fresh machine with the console's state reset, on the adapter a test
// asks for, and helpers to look at video memory.
#pragma once

#include <string>

#include "door/console/console.h"
#include "pc/host/services.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "tests/support/test_machine.h"

namespace console_test {

class ConsoleTest : public test::MachineTest {
protected:
    void SetUp() override {
        test::MachineTest::SetUp();
        reset_console_state();
    }
    void TearDown() override {
        pc::host_services().keyboard = nullptr;
        pc::host_services().screen = nullptr;
        pc::video_trace_ports(nullptr);
        test::MachineTest::TearDown();
    }
    void boot(pc::Adapter adapter) {
        pc::MachineConfig config;
        config.adapter = adapter;
        pc::boot(config, pc::host_services());
        reset_console_state();
    }
    static void reset_console_state() {
        con_video_seg = 0xB800;
        con_snow_check = false;
        con_cursor_shape = {-1, -1};
        local_fg = 7;
        local_bg = 0;
    }
    // The cell at (row, column), 1-based, as attribute << 8 | character.
    static uint16_t cell(int row, int column) {
        return pc::peekw(con_video_seg, static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2));
    }
    static uint8_t ch(int row, int column) { return static_cast<uint8_t>(cell(row, column)); }
    static uint8_t attr(int row, int column) { return static_cast<uint8_t>(cell(row, column) >> 8); }
    // The characters of a row, columns first..last.
    static std::string text(int row, int first = 1, int last = 80) {
        std::string s;
        for (int c = first; c <= last; ++c) s += static_cast<char>(ch(row, c));
        return s;
    }
    // Every cell gets a character and attribute that tell where it is.
    static void fill_pattern() {
        for (int r = 1; r <= 25; ++r) {
            for (int c = 1; c <= 80; ++c) pc::pokew(con_video_seg, static_cast<uint16_t>((r - 1) * 160 + (c - 1) * 2), pattern(r, c));
        }
    }
    static uint16_t pattern(int row, int column) {
        return static_cast<uint16_t>(((row & 0x7F) << 8) | (0x20 + ((row * 7 + column) % 90)));
    }
};

}  // namespace console_test
