// Line chat for a caller without ANSI: sysop and caller write into one
// running text with word wrap. Such a terminal cannot be positioned, so
// the old screen is put back by sending its text up to the old cursor.
#include "door/call/call_context.h"
#include "door/console/console.h"
#include "door/serial/serial.h"
#include "door/terminal/chat.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"

namespace {

constexpr int enter = 0x0D;
constexpr int escape = 0x1B;
constexpr int backspace = 0x08;
constexpr int blank = ' ';

void leave() {
    chat_active = false;
    term_printf("\nChat mode ended..........\n");
    pc::delay(1000);
    term_clear_screen();
    for (int row = 1; row <= 23; ++row) {
        const int last_column = row == 23 ? 78 : 80;
        for (int column = 1; column <= last_column; ++column) {
            term_putc(chat_entry.screen[static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2)]);
            if (row == chat_entry.row && column == chat_entry.column) {
                term_puts("\b \b");
                return;
            }
        }
    }
}

// What both sides' keys do, apart from the sysop's Escape.
void put_key(int k) {
    if (k == backspace) {
        term_puts("\b \b");
    } else if (k == enter) {
        term_printf("\n\n");
    } else if (k == blank) {
        term_putc(blank);
    } else {
        wrap_putc(k);
    }
}

}  // namespace

void wrap_putc(int k) {
    if (con_cursor_column() == 80) {
        const uint16_t row = con_cursor_row();
        uint8_t cells[79 * 2];
        con_save(row, 1, row, 79, cells);
        int b = 0;  // the last blank; one in column 1 does not count
        for (int column = 79; column >= 2; --column) {
            if (cells[(column - 1) * 2] == blank) {
                b = column;
                break;
            }
        }
        if (b != 0) {
            for (int i = 0; i < 79 - b; ++i) term_puts("\b \b");
            term_printf(" \n");
            for (int column = b + 1; column <= 79; ++column) term_putc(cells[(column - 1) * 2]);
        }
    }
    term_putc(k);
}

void line_chat() {
    const bool remote = call_context.baud != 0;
    term_printf("\nChat mode entered..........\n");
    for (;;) {
        if (remote && com_carrier() == 0) pc::dos_exit(0);
        if (con_key_waiting() != 0) {
            const int k = chat_local_key();
            if (k == escape) {
                leave();
                return;
            }
            if (k != 0) put_key(k);
        }
        if (remote && com_char_waiting() != 0) put_key(chat_caller_key());
    }
}
