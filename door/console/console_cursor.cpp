// The hardware cursor through the video BIOS (page 0), and con_putc on it.
// The cursor is moved through the BIOS and read where the BIOS keeps it
// (console.h).
#include "door/console/console.h"
#include "pc/machine.h"

namespace {

constexpr uint16_t text_rows = 23;  // rows 24-25 are the status bar's
constexpr uint16_t columns = 80;
constexpr uint16_t bios_segment = 0x0040;
constexpr uint16_t page0_cursor_column = 0x0050;  // the row follows it

void remember_shape() {
    if (con_cursor_shape[0] != -1 || con_cursor_shape[1] != -1) return;
    pc::Regs r;
    r.ah() = 0x03;
    r.bh() = 0;
    pc::intr(0x10, r);
    con_cursor_shape[0] = r.ch();
    con_cursor_shape[1] = r.cl();
}

void set_shape(uint16_t cx) {
    pc::Regs r;
    r.ah() = 0x01;
    r.cx = cx;
    pc::intr(0x10, r);
}

}  // namespace

void con_cursor_move(uint16_t row, uint16_t column) {
    pc::Regs r;
    r.ax = 0x0200;  // AH 02h
    r.bx = 0;       // BH: page 0
    r.dx = static_cast<uint16_t>(((row - 1) & 0xFF) << 8 | ((column - 1) & 0xFF));
    pc::intr(0x10, r);
}


void con_cursor_off() {
    remember_shape();
    set_shape(0x2000);
}

void con_cursor_on() {
    remember_shape();
    set_shape(static_cast<uint16_t>(((con_cursor_shape[0] & 0xFF) << 8) | (con_cursor_shape[1] & 0xFF)));
}

namespace {

// Control characters, and a character drawn in the last column.
[[gnu::noinline]] int putc_edge(int ch, uint16_t row, uint16_t column) {
    switch (ch & 0xFF) {
    case 0x08:
        if (column > 1) {
            con_cursor_move(row, column - 1);
        } else if (row > 1) {
            con_cursor_move(row - 1, columns);
        }
        break;
    case 0x0A:
        if (row == text_rows) {
            con_move(2, 1, text_rows, columns, 1, 1);
            con_fill(text_rows, 1, text_rows, columns, ' ', 0x07);
        } else {
            con_cursor_move(row + 1, column);
        }
        break;
    case 0x0D:
        con_cursor_move(row, 1);
        break;
    default:
        con_put_cell(row, column, static_cast<uint16_t>(ch & 0xFF),
                     static_cast<uint16_t>((local_bg * 16 + local_fg) & 0xFF));
        con_putc(0x0D);
        con_putc(0x0A);
        break;
    }
    return ch;
}

}  // namespace

int con_putc(int ch) {
    // Row and column in one read of the BIOS's cursor word: column in its
    // low byte, row in its high byte.
    const uint16_t cursor = pc::peekw(bios_segment, page0_cursor_column);
    const auto row = static_cast<uint16_t>((cursor >> 8) + 1);
    const auto column = static_cast<uint16_t>((cursor & 0xFF) + 1);
    const auto c = static_cast<uint8_t>(ch);
    if (c == 0x08 || c == 0x0A || c == 0x0D || column == columns) return putc_edge(ch, row, column);
    con_put_cell(row, column, c, static_cast<uint16_t>((local_bg * 16 + local_fg) & 0xFF));
    con_cursor_move(row, static_cast<uint16_t>(column + 1));
    return ch;
}
