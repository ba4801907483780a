// Split-screen chat for a caller with ANSI: the sysop writes in rows 1-10,
// the caller in rows 12-21, each half with its own colour, word wrap and
// scrolling; every switch of writer puts the colour and cursor of that
// half back first.
#include <array>
#include <cstdint>

#include "door/call/call_context.h"
#include "door/console/console.h"
#include "door/serial/serial.h"
#include "door/terminal/chat.h"
#include "door/terminal/repaint.h"
#include "door/terminal/terminal.h"

namespace {

constexpr int enter = 0x0D;
constexpr int escape = 0x1B;
constexpr int backspace = 0x08;
constexpr int form_feed = 0x0C;
constexpr int blank = ' ';
constexpr int columns = 80;
constexpr int kept_rows = 4;

struct ChatSide {
    int row;
    int column;             // the next free column, 1-80
    int first_row;          // top of the half
    int trigger_row;        // reaching it scrolls the half
    int row_after_scroll;
    int colour;             // foreground on black
};

// Four rows of a half when it scrolls, or the one row being wrapped.
std::array<uint8_t, kept_rows * columns * 2> row_buffer;

void make_current(const ChatSide& side) {
    term_set_color(side.colour, 0);
    term_goto_xy(side.column, side.row);
}

// The last four rows come back at the top of the half, in the half's
// colour; 320 characters without line ends, each full row carrying on to
// the next.
void scroll_half(const ChatSide& side) {
    const int keep_from = side.first_row + 10 - kept_rows;
    con_save(static_cast<uint16_t>(keep_from), 1, static_cast<uint16_t>(keep_from + kept_rows - 1), columns,
             row_buffer.data());
    term_goto_xy(1, side.first_row);
    for (int i = 0; i < 10; ++i) term_puts("\x1b[K\n");
    term_goto_xy(1, side.first_row);
    term_set_color(side.colour, 0);
    for (int i = 0; i < kept_rows * columns; ++i) term_putc(row_buffer[static_cast<std::size_t>(i) * 2]);
}

void new_line(ChatSide& side) {
    ++side.row;
    side.column = 1;
    if (side.row == side.trigger_row) {
        scroll_half(side);
        side.row = side.row_after_scroll;
    }
    term_goto_xy(1, side.row);
}

// `k` arrived with 79 characters on the side's row: the row's last word
// moves to the next row with `k` after it.
void word_wrap(ChatSide& side, int k) {
    con_save(static_cast<uint16_t>(side.row), 1, static_cast<uint16_t>(side.row), columns, row_buffer.data());
    std::array<uint8_t, columns - 1> line{};
    for (int i = 0; i < columns - 1; ++i) line[static_cast<std::size_t>(i)] = row_buffer[static_cast<std::size_t>(i) * 2];
    std::array<uint8_t, 256> carry{};
    std::size_t carry_length = 0;
    if (k != blank) {
        int b = 0;  // column of the last blank
        for (int column = columns - 1; column >= 1; --column) {
            if (line[static_cast<std::size_t>(column - 1)] == blank) {
                b = column;
                break;
            }
        }
        if (b != 0) {
            for (int i = 0; i < columns - b; ++i) term_puts("\b \b");
            for (int column = b + 1; column <= columns - 1; ++column) {
                carry[carry_length++] = line[static_cast<std::size_t>(column - 1)];
            }
        } else {
            term_printf("\n");
        }
        carry[carry_length++] = static_cast<uint8_t>(k);
    }
    new_line(side);
    // Sent by length: a caller's NUL byte is a character here too.
    for (std::size_t i = 0; i < carry_length; ++i) term_putc(carry[i]);
    side.column = static_cast<int>(carry_length) + 1;
}

void side_key(ChatSide& side, int k) {
    if (k == enter || (k == blank && side.column == columns - 1)) {
        new_line(side);
    } else if (k == backspace) {
        if (side.column != 1) {
            term_puts("\b \b");
            --side.column;
        }
    } else if (side.column != columns) {
        term_putc(k);
        ++side.column;
    } else {
        word_wrap(side, k);
    }
}

void draw_layout() {
    term_putc(form_feed);
    term_goto_xy(1, 11);
    term_set_color(14, 0);
    for (int i = 0; i < columns; ++i) term_putc(0xCD);
    term_goto_xy(33, 11);
    term_putc('[');
    term_set_color(10, 0);
    term_puts(" Chat Mode ");
    term_set_color(14, 0);
    term_putc(']');
    term_goto_xy(1, 1);
    term_set_color(15, 0);
}

void leave() {
    chat_active = false;
    term_set_color(chat_entry.fg, chat_entry.bg);
    term_clear_screen();
    repaint_window(chat_entry.screen.data(), true);
    term_set_color(chat_entry.fg, chat_entry.bg);
    term_puts(" \b");
    term_goto_xy(chat_entry.column, chat_entry.row);
}

}  // namespace

void split_screen_chat() {
    draw_layout();
    ChatSide sysop{1, 1, 1, 11, 5, 15};
    ChatSide caller{12, 1, 12, 22, 16, 11};
    const ChatSide* current = &sysop;
    // No pause and no time checks here: a key is read only when one is
    // waiting (the read tests carrier and carries out hot keys).
    for (;;) {
        if (con_key_waiting() != 0) {
            const int k = chat_local_key();
            if (k == form_feed || k == 0) continue;
            if (current != &sysop) {
                make_current(sysop);
                current = &sysop;
            }
            if (k == escape) {
                leave();
                return;
            }
            side_key(sysop, k);
        } else if (call_context.baud != 0 && com_char_waiting() != 0) {
            const int k = chat_caller_key();
            if (k == form_feed) continue;
            if (current != &caller) {
                make_current(caller);
                current = &caller;
            }
            side_key(caller, k);
        }
    }
}
