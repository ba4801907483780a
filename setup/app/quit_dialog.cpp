// The Quit confirmation: OK ends the program, Cancel and Esc close the dialog.
#include <utility>

#include "setup/app/setup.h"
#include "setup/ui/toolkit.h"

void quit_dialog() {
    SavedRegion under = scr_save(7, 13, 13, 79);
    scr_box(7, 11, 13, 66, frame_double, true, 15, 1);
    scr_print_at(" Quit ", 12, 1, 7, 14);
    bool on_ok = true;
    for (bool open = true; open;) {
        scr_cursor_off();
        scr_print_at(on_ok ? cancel_plain : cancel_focused, button_fg, button_bg, 9, 45);
        scr_print_at(on_ok ? ok_focused : ok_plain, button_fg, button_bg, 9, 23);
        switch (scr_read_key()) {
        case key::tab:
        case key::shift_tab: on_ok = !on_ok; break;
        case key::enter:
        case key::enter_alt:
            if (on_ok) setup_exit();
            open = false;
            break;
        case key::esc: open = false; break;
        default: break;
        }
    }
    scr_restore(std::move(under));
}
