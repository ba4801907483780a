#include "pc/keyboard.h"

#include "pc/console_devices.h"
#include "pc/devices.h"
#include "pc/dos.h"
#include "pc/host/console.h"
#include "pc/host/services.h"
#include "pc/idle.h"
#include "pc/machine.h"
#include "pc/machine_state.h"
#include "pc/video.h"

namespace pc {
namespace {

constexpr uint16_t bda = 0x0040;
constexpr uint16_t bda_shift_flags = 0x0017;
constexpr uint16_t bda_head = 0x001A;
constexpr uint16_t bda_tail = 0x001C;
constexpr uint16_t bda_buffer_start = 0x0080;
constexpr uint16_t bda_buffer_end = 0x0082;
constexpr uint16_t buffer_first = 0x001E;
constexpr uint16_t buffer_limit = 0x003E;

KeyboardState& keyboard() { return machine().keyboard; }

uint16_t advance(uint16_t at) {
    at = static_cast<uint16_t>(at + 2);
    return at >= peekw(bda, bda_buffer_end) ? peekw(bda, bda_buffer_start) : at;
}

bool buffer_full() { return advance(peekw(bda, bda_tail)) == peekw(bda, bda_head); }
bool buffer_empty() { return peekw(bda, bda_head) == peekw(bda, bda_tail); }

bool pop_key(uint16_t& code) {
    if (buffer_empty()) return false;
    const uint16_t head = peekw(bda, bda_head);
    code = peekw(bda, head);
    pokew(bda, bda_head, advance(head));
    return true;
}

// Keys the host has decoded go into the BIOS buffer while it has room;
// the rest wait on the host side.
void pull_keys() {
    KeyboardHost* host = keyboard_host();
    if (host == nullptr) return;
    bool asked = true;
    while (!buffer_full()) {
        uint16_t code = 0;
        if (!host->next_key(code, asked)) break;
        asked = false;
        keyboard_push(code);
    }
}

uint16_t wait_for_key() {
    for (;;) {
        pull_keys();
        uint16_t code = 0;
        if (pop_key(code)) return code;
        idle_release();
    }
}

void bios_int16(Regs& r) {
    switch (r.ah()) {
    case 0x00:
    case 0x10:
        video_take_over();
        r.ax = wait_for_key();
        break;
    case 0x01:
    case 0x11:
        video_take_over();
        pull_keys();
        if (buffer_empty()) {
            r.flags |= flag_zero;
            note_empty_poll();
        } else {
            r.flags &= static_cast<uint16_t>(~flag_zero);
            r.ax = peekw(bda, peekw(bda, bda_head));
        }
        break;
    case 0x02:
    case 0x12:
        r.al() = peekb(bda, bda_shift_flags);
        break;
    case 0x05:
        r.al() = keyboard_push(r.cx) ? 0 : 1;
        break;
    default:
        break;
    }
}

bool console_char_ready() {
    if (keyboard().pending_scan >= 0) return true;
    pull_keys();
    return !buffer_empty();
}

// One byte of console input from a key: extended keys give 0, then their
// scan code on the next read.
uint8_t console_char(uint16_t code) {
    const auto ch = static_cast<uint8_t>(code & 0xFF);
    if (ch == 0) keyboard().pending_scan = code >> 8;
    return ch;
}

uint8_t console_read_blocking() {
    KeyboardState& k = keyboard();
    if (k.pending_scan >= 0) {
        const auto scan = static_cast<uint8_t>(k.pending_scan);
        k.pending_scan = -1;
        return scan;
    }
    return console_char(wait_for_key());
}

void set_zero(Regs& r, bool on) {
    r.flags = static_cast<uint16_t>(on ? r.flags | flag_zero : r.flags & ~flag_zero);
}

void dos_console_input(Regs& r) {
    KeyboardState& k = keyboard();
    switch (r.ah()) {
    case 0x01: {  // read with echo
        video_take_over();
        const uint8_t ch = console_read_blocking();
        r.al() = ch;
        if (ch != 0) dos_write(std::string_view(reinterpret_cast<const char*>(&ch), 1));
        break;
    }
    case 0x06:  // direct console I/O
        if (r.dl() != 0xFF) {
            const uint8_t ch = r.dl();
            dos_write(std::string_view(reinterpret_cast<const char*>(&ch), 1));
            r.al() = ch;
            break;
        }
        video_take_over();
        if (console_char_ready()) {
            r.al() = console_read_blocking();
            set_zero(r, false);
        } else {
            r.al() = 0;
            set_zero(r, true);
            note_empty_poll();
        }
        break;
    case 0x07:  // without echo
    case 0x08:  // without echo; Ctrl-C is a key like any other here
        video_take_over();
        r.al() = console_read_blocking();
        break;
    case 0x0B:  // input status
        video_take_over();
        if (console_char_ready()) {
            r.al() = 0xFF;
        } else {
            r.al() = 0x00;
            note_empty_poll();
        }
        break;
    case 0x0C: {  // flush the buffer, then read
        k.pending_scan = -1;
        pull_keys();
        uint16_t dropped = 0;
        while (pop_key(dropped)) {
        }
        const uint8_t function = r.al();
        if (function == 0x01 || function == 0x06 || function == 0x07 || function == 0x08 || function == 0x0A) {
            r.ah() = function;
            if (function == 0x0A) {
                call_far(k.previous_int21, r);
            } else {
                dos_console_input(r);
            }
        }
        break;
    }
    case 0x44:  // IOCTL: device information of the standard handles
        if (r.al() == 0x00 && r.bx <= 2) {
            // Output always reaches somebody (the terminal, or stderr).
            const bool console = r.bx != 0 || k.sysop_present;
            r.dx = console ? device_info_con : device_info_nul;
            r.ax = r.dx;
            r.set_carry(false);
            break;
        }
        call_far(k.previous_int21, r);
        break;
    default:
        call_far(k.previous_int21, r);
        break;
    }
}

}  // namespace

void keyboard_install(bool sysop_present) {
    KeyboardState& k = keyboard();
    k.sysop_present = sysop_present;
    pokew(bda, bda_buffer_start, buffer_first);
    pokew(bda, bda_buffer_end, buffer_limit);
    pokew(bda, bda_head, buffer_first);
    pokew(bda, bda_tail, buffer_first);
    pokeb(bda, bda_shift_flags, 0);
    install_service(0x16, bios_int16);
    k.previous_int21 = read_vector(0x21);
    install_service(0x21, dos_console_input);
}

bool keyboard_push(uint16_t code) {
    if (buffer_full()) return false;
    const uint16_t tail = peekw(bda, bda_tail);
    pokew(bda, tail, code);
    pokew(bda, bda_tail, advance(tail));
    note_activity();
    return true;
}

int dos_getch() {
    Regs r;
    r.ah() = 0x07;
    intr(0x21, r);
    return r.al();
}

void console_read_line(std::string& line, std::size_t max) {
    line.clear();
    for (;;) {
        if (keyboard_host() == nullptr && buffer_empty()) return;  // nothing can ever be typed
        const uint16_t code = wait_for_key();
        const auto ch = static_cast<uint8_t>(code & 0xFF);
        if (ch == '\r') {
            video_teletype('\r');
            video_teletype('\n');
            return;
        }
        if (ch == 0x08) {
            if (!line.empty()) {
                line.pop_back();
                video_teletype(0x08);
                video_teletype(' ');
                video_teletype(0x08);
            }
        } else if (ch >= 0x20 && ch != 0x7F) {
            if (line.size() < max) {
                line += static_cast<char>(ch);
                video_teletype(ch);
            } else {
                video_teletype(0x07);
            }
        }
    }
}

}  // namespace pc
