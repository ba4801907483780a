// The sysop's copy of the caller's screen: a small ANSI terminal drawing
// rows 1-23 through the console. It is the only writer of local_fg and
// local_bg, so the local colour always follows the caller's.
#include <array>
#include <cstdint>

#include "door/console/console.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"

namespace {

constexpr int last_row = 23;
constexpr int last_column = 80;
constexpr int blank_attr = 0x07;
constexpr int bar_attr = 0x70;
constexpr int esc = 0x1B;
// ESC, "[", up to 254 parameter characters and the final character.
constexpr int max_count = 256;

struct AnsiState {
    uint16_t count = 0;  // characters of the open sequence; 0 for plain text
    std::array<char, max_count + 1> sequence{};
    int saved_row = 1;
    int saved_column = 1;
};

AnsiState state;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// Targets are clamped to the window on every side; above row 1 or left of
// column 1 the cursor stops at the edge.
void cursor_to(int row, int column) { con_cursor_move(clamp(row, 1, last_row), clamp(column, 1, last_column)); }

void clear_window() {
    con_fill(1, 1, last_row, last_column, ' ', blank_attr);
    con_cursor_move(1, 1);
}

// Reads the decimal parameter at `pos` as a 16-bit value (no digits: 0) and
// leaves `pos` on the first character after it.
int parameter_at(int& pos) {
    uint16_t value = 0;
    while (is_digit(state.sequence[pos])) {
        value = static_cast<uint16_t>(value * 10 + (state.sequence[pos] - '0'));
        ++pos;
    }
    return value;
}

void set_colour_from_sgr(int pos) {
    for (;;) {
        const int parameter = parameter_at(pos);
        int a = local_bg * 16 + local_fg;
        a = attr_from_sgr(a, parameter);
        local_bg = static_cast<decltype(local_bg)>(a >> 4);
        local_fg = static_cast<decltype(local_fg)>(a & 0x0F);
        if (state.sequence[pos] != ';') break;
        ++pos;
    }
}

// A complete sequence with parameters, final character at `final_pos`.
void run_sequence(int final_pos) {
    const int row = con_cursor_row();
    const int column = con_cursor_column();
    int pos = 2;
    const int first = parameter_at(pos);
    switch (state.sequence[final_pos]) {
    case 'A':
        cursor_to(row - first, column);
        break;
    case 'B':
        cursor_to(row + first, column);
        break;
    case 'C':
        cursor_to(row, column + first);
        break;
    case 'D':
        cursor_to(row, column - first);
        break;
    case 'H':
    case 'f':
        if (state.sequence[pos] != ';') {
            cursor_to(first, 1);
        } else if (is_digit(state.sequence[pos + 1])) {
            ++pos;
            const int second = parameter_at(pos);
            cursor_to(first, second);
        }
        // ";" without a digit after it: dropped.
        break;
    case 'J':
        if (first == 2) clear_window();
        break;
    case 'm':
        set_colour_from_sgr(2);
        break;
    case 'n':
        if (first == 6) cursor_to(state.saved_row, state.saved_column);
        break;
    default:
        break;
    }
}

void plain_character(int ch) {
    switch (ch) {
    case 0x07:
        pc::dos_write("\a");
        break;
    case 0x08:
    case 0x7F:
        con_putc(0x08);
        break;
    case 0x09:
        do {
            con_putc(' ');
        } while ((con_cursor_column() - 1) % 8 != 0);
        break;
    case 0x0A:
        con_putc(0x0A);
        con_putc(0x0D);
        break;
    case 0x0D:
        con_putc(0x0D);
        break;
    case 0x0C:
        clear_window();
        break;
    case esc:
        state.sequence[0] = static_cast<char>(esc);
        state.count = 1;
        break;
    default:
        con_putc(ch);
        break;
    }
}

void after_esc(int ch) {
    if (ch == '[') {
        state.sequence[1] = '[';
        state.count = 2;
    } else if (ch == esc) {
        con_putc(esc);  // the first ESC is drawn; the second opens a sequence
    } else {
        con_putc(esc);
        con_putc(ch);
        state.count = 0;
    }
}

void after_bracket(int ch) {
    state.count = 0;
    const int row = con_cursor_row();
    const int column = con_cursor_column();
    switch (ch) {
    case 'A':
        cursor_to(row - 1, column);
        break;
    case 'B':
        cursor_to(row + 1, column);
        break;
    case 'C':
        cursor_to(row, column + 1);
        break;
    case 'D':
        cursor_to(row, column - 1);
        break;
    case 'H':
    case 'f':
        con_cursor_move(1, 1);
        break;
    case 'K':
        con_fill(row, column, row, last_column, ' ', blank_attr);
        break;
    case 's':
        state.saved_row = row;
        state.saved_column = column;
        break;
    case 'u':
        cursor_to(state.saved_row, state.saved_column);
        break;
    default:
        if (is_digit(ch)) {
            state.sequence[2] = static_cast<char>(ch);
            state.count = 3;
        }
        break;
    }
}

void collecting(int ch) {
    state.sequence[state.count] = static_cast<char>(ch);
    if (is_digit(ch) || ch == ';') {
        ++state.count;
        if (state.count > max_count) state.count = 0;  // abandoned
        return;
    }
    const int final_pos = state.count;
    state.count = 0;
    run_sequence(final_pos);
}

// Everything but plain text on the window, out of line.
[[gnu::noinline]] void interpret(int ch) {
    if (con_cursor_row() > last_row) {
        // Something below the window moved the cursor there: scroll and
        // repaint the bar it may have written over.
        con_move(2, 1, last_row, last_column, 1, 1);
        con_fill(last_row, 1, last_row, last_column, ' ', blank_attr);
        con_fill(24, 1, 25, last_column, ' ', bar_attr);
        con_cursor_move(last_row, 1);
        status_line_draw();
    }
    switch (state.count) {
    case 0:
        plain_character(ch);
        break;
    case 1:
        after_esc(ch);
        break;
    case 2:
        after_bracket(ch);
        break;
    default:
        collecting(ch);
        break;
    }
}

}  // namespace

void local_ansi_putc(int ch) {
    ch &= 0xFF;
    // Most of what comes is plain printable text on the window, which goes
    // straight to the console, and the digits and semicolons of a colour
    // sequence, which are only collected.
    if (con_cursor_row() <= last_row) {
        if (state.count == 0) {
            if (ch >= 0x20 && ch != 0x7F) {
                con_putc(ch);
                return;
            }
            if (ch == esc) {
                state.sequence[0] = static_cast<char>(esc);
                state.count = 1;
                return;
            }
        } else if (state.count >= 3 && state.count < max_count && (is_digit(ch) || ch == ';')) {
            state.sequence[state.count++] = static_cast<char>(ch);
            return;
        } else if (state.count == 1 && ch == '[') {
            state.sequence[1] = '[';
            state.count = 2;
            return;
        }
    }
    interpret(ch);
}

void local_ansi_puts(const char* s) {
    while (*s != '\0') local_ansi_putc(static_cast<unsigned char>(*s++));
}

int attr_from_sgr(int attr, int parameter) {
    static constexpr std::array<int, 8> foreground = {0, 4, 2, 6, 1, 5, 3, 7};
    static constexpr std::array<int, 8> background = {0x00, 0x40, 0x20, 0x60, 0x10, 0x50, 0x30, 0x70};
    if (parameter == 0) return 0x07;
    if (parameter == 1) return attr | 0x08;
    if (parameter == 5) return attr | 0x80;
    if (parameter >= 30 && parameter <= 37) return (attr & 0xF8) | foreground[parameter - 30];
    if (parameter >= 40 && parameter <= 47) return (attr & 0x8F) | background[parameter - 40];
    return attr;
}

void local_ansi_reset() { state = AnsiState{}; }
