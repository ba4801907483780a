// The board on a fresh virtual PC: a remote caller on COM1 through the UART
// (a scripted line), the local screen read from video memory, and runs of
// the board in a child process, with the screen taken at every wait for a
// key and one key typed on the local keyboard per wait.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "door/console/console.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"
#include "pc/host/boot.h"
#include "pc/host/services.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"
#include "tests/support/text_screen.h"

namespace board_test {

// Rows 1-25 of the local screen: characters and attributes.
struct Screen {
    std::array<std::string, 25> text;
    std::array<std::string, 25> attrs;
    int cursor_row = 0;
    int cursor_column = 0;
    // Rows 1-23, the caller's window.
    bool same_window(const Screen& other) const {
        for (int r = 0; r < 23; ++r) {
            if (text[r] != other.text[r] || attrs[r] != other.attrs[r]) return false;
        }
        return true;
    }
    std::string row(int r) const { return text[r - 1]; }
    uint8_t attr(int r, int c) const { return static_cast<uint8_t>(attrs[r - 1][c - 1]); }
};

inline Screen screen_now() {
    Screen s;
    for (int r = 0; r < 25; ++r) {
        s.text[r] = test::text_row_chars(r);
        s.attrs[r] = test::text_row_attrs(r);
    }
    s.cursor_row = con_cursor_row();
    s.cursor_column = con_cursor_column();
    return s;
}

// One wait of the board for a key: the screen and what the caller had got.
struct Wait {
    Screen screen;
    std::string sent;
};

struct BoardRun {
    int exit_code = -1;
    std::vector<Wait> waits;  // each time the screen or the caller's bytes had changed
    std::string sent;         // everything the caller got, up to the exit
    Screen last;              // the local screen at the exit
};

// Exit code of a child that waited for a key when none was left.
inline constexpr int still_waiting = 251;

// Types one key per wait on the local keyboard (once the BIOS buffer is
// empty) and notes the screen each time something changed.
class WaitingKeyboard final : public pc::KeyboardHost {
public:
    bool next_key(uint16_t& code, bool asked) override {
        if (!asked || pc::peekw(0x40, 0x1A) != pc::peekw(0x40, 0x1C)) return false;
        Wait now{screen_now(), line != nullptr ? line->sent : std::string()};
        if (waits.empty() || !now.screen.same_window(waits.back().screen) || now.sent != waits.back().sent) {
            waits.push_back(std::move(now));
        }
        if (keys.empty()) pc::dos_exit(still_waiting);
        const int key = keys.front();
        keys.pop_front();
        // Extended keys as 256 + scan code, characters as their code.
        code = static_cast<uint16_t>(key >= 256 ? (key - 256) << 8 : key);
        return true;
    }
    std::deque<int> keys;
    std::vector<Wait> waits;
    test::ScriptedLine* line = nullptr;
};

class BoardTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        call_reset();
        com_reset();
        terminal_reset();
        door_config = DoorConfig{};
        door_config.may_read = door_config.may_write = door_config.may_delete = true;
        set_text(door_config.data_file, "MARQUEL2.DAT");
        color_scheme = ColorScheme{10, 11, 9, 13, 12};
        board_posts = {};
        pc::MachineConfig config;
        pc::host_services().com = {&line, nullptr, nullptr, nullptr};
        pc::boot(config, pc::host_services());
        pc::host_services().keyboard = &keyboard;
        keyboard.line = &line;
    }
    void TearDown() override {
        pc::host_services().keyboard = nullptr;
        com_reset();
        terminal_reset();
        call_reset();
        MachineTest::TearDown();
    }

    // The start-up's part for a remote caller at 2400 bit/s on COM1.
    void remote_call(bool ansi = true) {
        set_text(call_context.user_name, "JOHN DOE");
        call_context.port = 1;
        call_context.baud = 2400;
        call_context.ansi_enabled = ansi ? 1 : 0;
        com_detect_fossil();
        com_open(1);
        com_set_port(2400, 8, 0, 1);
        line.take_sent();
    }

    // Runs `body` (which ends the program) in a child; `keys` are typed one
    // per wait for a key.
    BoardRun run(const std::function<void()>& body, std::deque<int> keys) {
        keyboard.keys = std::move(keys);
        static WaitingKeyboard* current = nullptr;
        current = &keyboard;
        const test::ChildResult child = test::run_in_child([&] {
            pc::dos_atexit([] {
                std::string out;
                auto put_screen = [&](const Screen& s) {
                    for (int r = 0; r < 25; ++r) out += s.text[r] + s.attrs[r];
                    out += static_cast<char>(s.cursor_row);
                    out += static_cast<char>(s.cursor_column);
                };
                auto put_text = [&](const std::string& t) {
                    char size[16];
                    std::snprintf(size, sizeof size, "%08zu", t.size());
                    out += size;
                    out += t;
                };
                out += static_cast<char>(current->waits.size());
                for (const Wait& w : current->waits) {
                    put_screen(w.screen);
                    put_text(w.sent);
                }
                put_text(current->line->sent);
                put_screen(screen_now());
                pc::dos_write(out);
            });
            body();
        });
        BoardRun result;
        result.exit_code = child.exit_code;
        const std::string& in = child.output;
        std::size_t at = 0;
        auto get_screen = [&](Screen& s) {
            for (int r = 0; r < 25; ++r) {
                s.text[r] = in.substr(at, 80);
                s.attrs[r] = in.substr(at + 80, 80);
                at += 160;
            }
            s.cursor_row = static_cast<uint8_t>(in[at]);
            s.cursor_column = static_cast<uint8_t>(in[at + 1]);
            at += 2;
        };
        auto get_text = [&](std::string& t) {
            const std::size_t size = std::stoul(in.substr(at, 8));
            t = in.substr(at + 8, size);
            at += 8 + size;
        };
        if (in.empty()) return result;
        const int count = static_cast<uint8_t>(in[at++]);
        for (int i = 0; i < count; ++i) {
            Wait w;
            get_screen(w.screen);
            get_text(w.sent);
            result.waits.push_back(std::move(w));
        }
        get_text(result.sent);
        get_screen(result.last);
        return result;
    }

    test::ScriptedLine line;
    WaitingKeyboard keyboard;
};

// PC attribute of a foreground on black.
constexpr uint8_t on_black(int fg) { return static_cast<uint8_t>(fg); }

inline std::string rules(int count) { return std::string(static_cast<std::size_t>(count), '\xCD'); }

}  // namespace board_test
