// The Quit and About drop-downs of the menu bar.
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "setup/app/setup.h"
#include "setup/ui/toolkit.h"

namespace {

constexpr std::array<MenuItem, 1> quit_items = {{{" Quit  ", "1Qq"}}};
constexpr std::array<MenuItem, 1> about_items = {{{" About ", "1Aa"}}};

// Save the area, run the one-item list, and hand the ending code on as the
// menu bar reads it: 13 after the dialog (the drop-down opens again), 28
// for F10.
int one_item_dropdown(int column, std::span<const MenuItem> items, void (*dialog)()) {
    SavedRegion under = scr_save(0, 10, 0, 46);
    int selected = 1;
    int code = scr_menu(3, column, frame_single, items, menu_exit_keys, selected, true, true);
    if (code == key::enter) {
        dialog();
    } else if (code == key::f10) {
        code = key::enter_alt;
    }
    scr_restore(std::move(under));
    return code;
}

}  // namespace

int quit_dropdown() { return one_item_dropdown(23, quit_items, quit_dialog); }
int about_dropdown() { return one_item_dropdown(30, about_items, about_box); }

