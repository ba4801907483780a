#include "setup/ui/screen.h"

#include "pc/machine.h"

namespace {

void video(pc::Regs& r) { pc::intr(0x10, r); }

void set_shape(uint8_t start, uint8_t end) {
    pc::Regs r;
    r.ah() = 0x01;
    r.ch() = start;
    r.cl() = end;
    video(r);
}

}  // namespace

void scr_clear(int fg, int bg) {
    pc::Regs r;
    r.ah() = 0x07;
    r.al() = 0;  // 0 lines: blank the window
    r.bh() = scr_attribute(fg, bg);
    r.cx = 0x0000;
    r.dh() = screen_last_row;
    r.dl() = screen_last_column;
    video(r);
}

void scr_cursor_off() { set_shape(15, 0); }
void scr_cursor_on() { set_shape(6, 7); }

void scr_goto(int row, int column) {
    pc::Regs r;
    r.ah() = 0x02;
    r.bh() = 0;
    r.dh() = static_cast<uint8_t>(row);
    r.dl() = static_cast<uint8_t>(column);
    video(r);
}

CursorState scr_cursor_state() {
    pc::Regs r;
    r.ah() = 0x03;
    r.bh() = 0;
    video(r);
    return {r.dh(), r.dl(), 0, r.ch(), r.cl()};
}

void scr_put_run(uint8_t character, int count, int fg, int bg) {
    if (count < 1) return;  // a BIOS count of 0 is not "nothing" on every BIOS
    pc::Regs r;
    r.ah() = 0x09;
    r.al() = character;
    r.bh() = 0;
    r.bl() = scr_attribute(fg, bg);
    r.cx = static_cast<uint16_t>(count);
    video(r);
}

void scr_put_char(uint8_t character, int fg, int bg) { scr_put_run(character, 1, fg, bg); }

void scr_print_at(std::string_view text, int fg, int bg, int row, int column) {
    if (row < 0 || row > screen_last_row) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int at = column + static_cast<int>(i);
        if (at < 0) continue;
        if (at > screen_last_column) break;
        scr_goto(row, at);
        scr_put_char(static_cast<uint8_t>(text[i]), fg, bg);
    }
}
