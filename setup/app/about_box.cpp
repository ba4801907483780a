// The About box with its credits.
#include <array>
#include <string_view>
#include <utility>

#include "setup/app/setup.h"
#include "setup/ui/toolkit.h"

namespace {

struct Credit {
    int row, column, fg;
    std::string_view text;
};

constexpr std::array<Credit, 6> credits = {{
    {9, 22, 14, "Marquel/2 Setup written by Fennrick"},
    {10, 15, 4, "Marquel/2 Setup (C) Copyright 1995 Fennrick Soft"},
    {13, 25, 14, "Marquel/2 written by Fennrick"},
    {14, 20, 4, "Marquel/2 (C) Copyright 1995 Fennrick Soft"},
    {15, 30, 4, "All Rights Reserved"},
    {17, 16, 2, "Thanks to every sysop who runs Marquel/2!"},
}};

}  // namespace

void about_box() {
    SavedRegion under = scr_save(7, 22, 13, 79);
    scr_box(7, 22, 13, 66, frame_double, true, 15, 1);
    scr_print_at(" About ", 12, 1, 7, 14);
    for (const Credit& c : credits) scr_print_at(c.text, c.fg, 1, c.row, c.column);
    scr_cursor_on();
    for (;;) {
        scr_cursor_off();
        scr_print_at(ok_focused, button_fg, button_bg, 20, 35);
        const int code = scr_read_key();
        if (code == key::enter || code == key::enter_alt || code == key::esc) break;
    }
    scr_restore(std::move(under));
}
