// Vertical pick-lists: the drop-downs of the menu bar and the lists inside
// forms.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

struct MenuItem {
    std::string_view label;     // shown unchanged; the labels of one list are padded to one width
    std::string_view hot_keys;  // characters that select the item, exact case, e.g. "1Dd"
};

// F3 and F10 as scan codes, Esc as a character code: every pick-list of the
// setup program ends on these (besides Enter).
inline constexpr std::array<uint8_t, 3> menu_exit_keys{61, 68, 27};

// Shows the items at (row, column) onwards, in a box of `style` (0: no box)
// with a shade behind it when `shadow`, and lets the user move the
// highlight. Returns the code that ended the list: 13, 27, or a scan code
// (75 or 77 with `leave_on_left_right`, or one of `exit_keys`). `selected`
// receives the highlighted item's number, 1 for the first (0 for a list of
// no items). The cursor is left hidden.
int scr_menu(int row, int column, int style, std::span<const MenuItem> items,
             std::span<const uint8_t> exit_keys, int& selected, bool leave_on_left_right, bool shadow);
