#include "tests/support/vterm_read.h"

namespace test {
namespace {

int colour_index(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

}  // namespace

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string vterm_row_text(VTermScreen* screen, int row, int cols) {
    std::string text;
    for (int c = 0; c < cols; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, c}, &cell);
        if (cell.chars[0] == 0) {
            text += ' ';
            continue;
        }
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) append_utf8(text, cell.chars[k]);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

ScreenCell vterm_cell(VTermScreen* screen, int row, int col) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
    ScreenCell out;
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k] != 0; ++k) append_utf8(out.text, c.chars[k]);
    out.fg = colour_index(c.fg, true);
    out.bg = colour_index(c.bg, false);
    out.bold = c.attrs.bold != 0;
    out.blink = c.attrs.blink != 0;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse != 0;
    return out;
}

}  // namespace test
