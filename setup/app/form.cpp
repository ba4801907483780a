// What the two forms share: their fields' exit keys, the empty field strip,
// the OK and Cancel buttons and the focus moves.
#include "setup/app/setup.h"
#include "setup/ui/toolkit.h"

void form_install_exit_keys() {
    char keys[] = {key::esc, key::f1, key::f10, key::enter, key::tab, key::shift_tab};
    scr_field(field_op::exit_keys, 0, static_cast<int>(sizeof keys), 0, 0, 0, keys);
}

void form_draw_strip(int row, int column, int length) {
    scr_goto(row, column);
    scr_put_run(0xB2, length, 2, 0);
}

void form_draw_buttons(int row, int ok_column, int cancel_column, int focus) {
    scr_print_at(focus == 1 ? ok_focused : ok_plain, button_fg, button_bg, row, ok_column);
    scr_print_at(focus == 2 ? cancel_focused : cancel_plain, button_fg, button_bg, row, cancel_column);
}

int form_button_key(int row, int ok_column, int cancel_column, int focus) {
    scr_cursor_off();
    form_draw_buttons(row, ok_column, cancel_column, focus);
    return scr_read_key();
}

int form_next_stop(int code, int stop, int ok_stop, int cancel_stop, bool& ok_pressed) {
    ok_pressed = false;
    switch (form_move(code)) {
    case FormMove::next: return stop % cancel_stop + 1;
    case FormMove::previous: return stop == 1 ? cancel_stop : stop - 1;
    case FormMove::stay: return stop;
    case FormMove::leave: return 0;
    case FormMove::activate:
        if (stop == cancel_stop) return 0;
        if (stop != ok_stop) return stop % cancel_stop + 1;
        ok_pressed = true;
        return stop;
    }
    return stop;
}

FormMove form_move(int code) {
    switch (code) {
    case key::tab: return FormMove::next;
    case key::enter:
    case key::enter_alt: return FormMove::activate;
    case key::shift_tab: return FormMove::previous;
    case key::esc: return FormMove::leave;
    default: return FormMove::stay;
    }
}
