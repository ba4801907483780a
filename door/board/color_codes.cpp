// Inline colour codes in post texts: a caret or a bar, then a colour digit.
#include "door/board/board.h"
#include "door/terminal/terminal.h"

namespace {

bool is_lead(char ch) { return ch == '^' || ch == '|'; }

// Colour number of a code character, 0 when it is none.
int code_color(char d) {
    if (d >= '1' && d <= '9') return d - '0';
    if (d >= 'A' && d <= 'F') return d - 'A' + 10;
    if (d >= 'a' && d <= 'f') return d - 'a' + 10;
    return 0;
}

}  // namespace

void print_coded(const char* text) {
    for (int i = 0; i <= 255; ++i) {
        const char ch = text[i];
        if (ch == '\0' || ch == '\n' || ch == '\r') {
            term_printf("\n");
            return;
        }
        if (is_lead(ch)) {
            ++i;  // the lead itself is never printed
        } else {
            term_printf("%c", ch);
        }
        // Looks back rather than remembering the lead, so "^^1" prints "^1"
        // and still switches to colour 1. A lead is always followed by a
        // character or the NUL, so text[i] is never past the end.
        if (i > 0 && is_lead(text[i - 1])) {
            const char d = text[i];
            if (const int color = code_color(d); color != 0) {
                term_set_color(static_cast<int16_t>(color), 0);
            } else if (d == '\0') {
                term_printf("\n");
                return;
            } else {
                term_printf("%c", d);
            }
        }
    }
}

void print_repeat(char ch, int count) {
    for (int i = 0; i < count; ++i) term_printf("%c", ch);
}
