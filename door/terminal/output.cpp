// Output to both screens: every character is drawn locally first, then sent
// to the caller while there is one with carrier. Colour, clear and cursor
// positioning are ANSI sequences that both sides receive.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "door/call/call_context.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"

void term_putc(int c) {
    local_ansi_putc(c);
    if (call_context.baud == 0) return;
    if (!com_carrier()) return;
    if ((c & 0xFF) == 0x0A) {
        com_putc(0x0A);
        com_putc(0x0D);
    } else {
        com_putc(c & 0xFF);
    }
}

void term_puts(const char* s) {
    while (*s != '\0') term_putc(static_cast<unsigned char>(*s++));
}

namespace {

// Out of line: term_printf's one-character path then needs no frame of its own.
[[gnu::noinline]] int format_and_put(const char* format, va_list args) {
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[term_printf_buffer_size]);
    if (!buffer) {
        // Without a buffer nothing is shown, but the caller still learns the
        // length the text would have had.
        return std::vsnprintf(nullptr, 0, format, args);
    }
    // vsnprintf cuts the text to size - 1 characters and still reports the
    // length it would have had.
    const int count = std::vsnprintf(buffer.get(), term_printf_buffer_size, format, args);
    if (count >= 0) term_puts(buffer.get());
    return count;
}

}  // namespace

int term_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int count = 1;
    // One character, the board's and the chat's way of sending each byte:
    // what the general formatter would have shown (nothing for a NUL, which
    // ends its text) without a buffer or a formatting pass.
    if (format[0] == '%' && format[1] == 'c' && format[2] == '\0') {
        const auto ch = static_cast<unsigned char>(va_arg(args, int));
        if (ch != 0) term_putc(ch);
    } else {
        count = format_and_put(format, args);
    }
    va_end(args);
    return count;
}

char* ansi_from_attr(int attr, char* buffer) {
    const unsigned a = static_cast<unsigned>(attr) & 0xFF;
    char* p = buffer;
    *p++ = '\x1B';
    *p++ = '[';
    *p++ = '0';
    if ((a & 0x80) != 0) {
        *p++ = ';';
        *p++ = '5';
    }
    if ((a & 0x08) != 0) {
        *p++ = ';';
        *p++ = '1';
    }
    *p++ = ';';
    *p++ = '3';
    *p++ = ansi_digit_table[a & 7];
    *p++ = ';';
    *p++ = '4';
    *p++ = ansi_digit_table[(a >> 4) & 7];
    *p++ = 'm';
    *p = '\0';
    return buffer;
}

void term_set_color(int fg, int bg) {
    if (call_context.ansi_enabled == 0) return;
    char sequence[16];
    ansi_from_attr(fg | (bg << 4), sequence);
    local_ansi_puts(sequence);
    // The sequence holds no line feed, so it needs no translation.
    if (call_context.baud != 0) com_puts(sequence);
}

void term_clear_screen() {
    if (call_context.ansi_enabled != 0) {
        term_printf("\x1B[2J");
    } else {
        term_putc(0x0C);
    }
    status_line_draw();
}

void term_goto_xy(int column, int row) {
    if (call_context.ansi_enabled == 0) return;
    term_printf("\x1B[%d;%dH", row, column);
}
