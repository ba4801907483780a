#include "setup/ui/boxes.h"

#include <array>

ScreenTheme screen_theme{};

void scr_set_theme() { screen_theme = setup_theme; }

namespace {

struct Frame {
    uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};

constexpr Frame double_frame{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
constexpr Frame single_frame{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
constexpr Frame blank_frame{' ', ' ', ' ', ' ', ' ', ' '};

const Frame& frame_of(int style) {
    switch (style) {
    case frame_single: return single_frame;
    case frame_blank: return blank_frame;
    default: return double_frame;
    }
}

void put_at(int row, int column, uint8_t character, int fg, int bg) {
    scr_goto(row, column);
    scr_put_char(character, fg, bg);
}

}  // namespace

void scr_box(int top, int bottom, int left, int right, int style, bool fill, int fg, int bg) {
    const Frame& f = frame_of(style);
    put_at(top, left, f.top_left, fg, bg);
    put_at(top, right, f.top_right, fg, bg);
    put_at(bottom, left, f.bottom_left, fg, bg);
    put_at(bottom, right, f.bottom_right, fg, bg);
    for (int column = left + 1; column < right; ++column) {
        put_at(top, column, f.horizontal, fg, bg);
        put_at(bottom, column, f.horizontal, fg, bg);
    }
    for (int row = top + 1; row < bottom; ++row) {
        put_at(row, left, f.vertical, fg, bg);
        put_at(row, right, f.vertical, fg, bg);
    }
    if (!fill) return;
    for (int row = top + 1; row < bottom; ++row) {
        for (int column = left + 1; column < right; ++column) put_at(row, column, ' ', fg, bg);
    }
}

void scr_shade(int top, int bottom, int left, int right, int fg, int bg, int pattern) {
    const uint8_t character = pattern == shade_medium ? 0xB1 : pattern == shade_dark ? 0xB2 : 0xB0;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) put_at(row, column, character, fg, bg);
    }
}

void scr_title_screen(std::string_view title) {
    const ScreenTheme& t = screen_theme;
    scr_clear(t.screen.fg, t.screen.bg);
    scr_print_at(title, t.title.fg, t.title.bg, 0, (80 - static_cast<int>(title.size())) / 2);
    for (const int row : {1, 24}) {
        scr_goto(row, 0);
        scr_put_run(' ', 80, t.bar.fg, t.bar.bg);
    }
}
