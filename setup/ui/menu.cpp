#include "setup/ui/menu.h"

#include <algorithm>

#include "setup/ui/boxes.h"
#include "setup/ui/keys.h"
#include "setup/ui/screen.h"
#include "setup/ui/sound.h"

namespace {

bool holds(std::span<const uint8_t> keys, int code) {
    return std::find(keys.begin(), keys.end(), static_cast<uint8_t>(code)) != keys.end();
}

}  // namespace

int scr_menu(int row, int column, int style, std::span<const MenuItem> items,
             std::span<const uint8_t> exit_keys, int& selected, bool leave_on_left_right, bool shadow) {
    const ScreenTheme& t = screen_theme;
    const int n = static_cast<int>(items.size());
    int width = 0;
    for (const MenuItem& item : items) width = std::max(width, static_cast<int>(item.label.size()));

    if (style != 0) {
        if (shadow) scr_shade(row, row + n + 1, column - 3, column + width, t.shadow.fg, t.shadow.bg, shade_medium);
        scr_box(row - 1, row + n, column - 2, column + width + 1, style, true, t.bar.fg, t.bar.bg);
    }
    auto draw = [&](int index, const ColorPair& pair) {
        scr_print_at(items[static_cast<std::size_t>(index)].label, pair.fg, pair.bg, row + index, column);
    };
    for (int i = 0; i < n; ++i) draw(i, t.item);
    int current = 0;  // index of the highlighted item
    if (n > 0) draw(current, t.highlight);
    scr_cursor_off();

    auto move_to = [&](int index) {
        if (n == 0) return;
        draw(current, t.item);
        current = index;
        draw(current, t.highlight);
    };

    int code = 0;
    for (;;) {
        code = scr_read_key();
        if (code == key::enter) break;
        if (code == key::esc) {
            if (holds(exit_keys, code)) break;
            scr_beep();
            continue;
        }
        if (code != 0) {
            int found = -1;
            for (int i = 0; i < n && found < 0; ++i) {
                if (items[static_cast<std::size_t>(i)].hot_keys.find(static_cast<char>(code)) != std::string_view::npos) {
                    found = i;
                }
            }
            if (found >= 0) move_to(found);
            else scr_beep();
            continue;
        }
        code = scr_read_key();
        const int previous = n > 0 ? (current + n - 1) % n : 0;
        const int next = n > 0 ? (current + 1) % n : 0;
        if (code == key::home) {
            move_to(0);
        } else if (code == key::end) {
            move_to(n - 1);
        } else if (code == key::up) {
            move_to(previous);
        } else if (code == key::down) {
            move_to(next);
        } else if (code == key::left || code == key::right) {
            if (leave_on_left_right) break;
            move_to(code == key::left ? previous : next);
        } else if (holds(exit_keys, code)) {
            break;
        } else {
            scr_beep();
        }
    }
    selected = n > 0 ? current + 1 : 0;
    return code;
}
