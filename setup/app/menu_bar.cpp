// The menu bar on row 1 and the Setup drop-down that leads to the editors.
#include <array>
#include <string_view>
#include <utility>

#include "setup/app/setup.h"
#include "setup/ui/toolkit.h"

namespace {

struct BarEntry {
    std::string_view text;
    int column;
    int (*dropdown)();
};

constexpr std::array<BarEntry, 3> bar_entries = {{
    {" Setup ", 13, setup_dropdown},
    {" Quit ", 21, quit_dropdown},
    {" About ", 28, about_dropdown},
}};

constexpr std::array<MenuItem, 3> setup_items = {{
    {" Setup Door    ", "1Dd"},
    {" Setup Batch   ", "2Bb"},
    {" Setup Colors  ", "3Cc"},
}};

}  // namespace

void menu_bar_run() {
    int active = 0;  // Setup
    for (;;) {
        for (const BarEntry& e : bar_entries) scr_print_at(e.text, screen_theme.bar.fg, screen_theme.bar.bg, 1, e.column);
        const BarEntry& entry = bar_entries[static_cast<std::size_t>(active)];
        scr_print_at(entry.text, screen_theme.highlight.fg, screen_theme.highlight.bg, 1, entry.column);
        scr_cursor_off();
        switch (entry.dropdown()) {
        case 27:
        case 61:
        case 68: setup_exit();
        case 75: active = (active + 2) % 3; break;
        case 77: active = (active + 1) % 3; break;
        default: break;  // the same drop-down opens again
        }
    }
}

int setup_dropdown() {
    SavedRegion under = scr_save(0, 10, 0, 40);
    int selected = 1;
    int code = scr_menu(3, 15, frame_single, setup_items, menu_exit_keys, selected, true, true);
    if (code == 13) {
        scr_cursor_off();
        switch (selected) {
        case 1: config_form(); break;
        case 2: batch_form(); break;
        default: color_editor(); break;
        }
        // The editor left a cleared screen: the region goes back only to be
        // released, and the whole base screen is drawn anew under the bar.
        scr_restore(std::move(under));
        setup_title_screen();
        return 13;
    }
    if (code == 68) code = 28;
    scr_restore(std::move(under));
    return code;
}
