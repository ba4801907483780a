// The "Config File Setup" form: the door's settings, written as its
// eleven-line configuration file.
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "pc/file.h"
#include "setup/app/setup.h"
#include "setup/ui/toolkit.h"

namespace {

struct FieldPlace {
    std::string_view label;
    int label_row, label_column;
    int row, column, length;
    bool digits;
};

// Stops 2 to 12, in Tab order.
enum Value { drop_path, bbs_name, sysop_name, locked_baud, alias, date_style, min_write, min_read, min_delete,
             data_file, save_as, value_count };

constexpr std::array<FieldPlace, value_count> places = {{
    {"Path to Drop File:", 6, 7, 6, 26, 40, false},
    {"BBS Name:", 8, 7, 8, 17, 40, false},
    {"Sysop Name:", 10, 7, 10, 19, 40, false},
    {"Locked Baud Rate (0 If Not Locked):", 12, 7, 12, 43, 6, true},
    {"Alias Support (Y/N):", 14, 7, 14, 28, 1, false},
    {"Date Support (<F>ull/<S>hort/<N>umbers):", 14, 33, 14, 74, 1, false},
    {"Minimum Security To Write Message:", 16, 7, 16, 42, 4, true},
    {"Minimum Security To Read Messages:", 18, 7, 18, 42, 4, true},
    {"Minimum Security To Delete Data File:", 20, 7, 20, 46, 4, true},
    {"Data File:", 22, 7, 22, 18, 12, false},
    {"Save As:", 22, 37, 22, 47, 12, false},
}};

constexpr std::array<MenuItem, 7> bbs_items = {{
    {"DOOR.SYS ", "1Dd"},
    {"TRIBBS   ", "2Tt"},
    {"PCBOARD  ", "3Pp"},
    {"SPITFIRE ", "4Ss"},
    {"WILDCAT! ", "5Ww"},
    {"RBBS     ", "6Rr"},
    {"WWIV     ", "7Vv"},
}};
constexpr std::array<const char*, 7> bbs_keywords = {"GAP", "TRIBBS", "PCB", "SF", "WC", "RBBS", "WWIV"};

constexpr int first_field_stop = 2;  // stop of places[0]
constexpr int date_stop = first_field_stop + date_style;
constexpr int save_as_stop = first_field_stop + save_as;
constexpr int ok_stop = 13;
constexpr int cancel_stop = 14;
constexpr int button_row = 23, ok_column = 23, cancel_column = 45;

struct Form {
    const char* keyword = "";
    std::array<std::array<char, 41>, value_count> values{};
};

void draw(Form& form) {
    scr_title_screen("Config File Setup");
    form_install_exit_keys();
    scr_print_at("BBS File Type:", 14, 1, 4, 7);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const FieldPlace& p = places[i];
        scr_field(field_op::clear, 0, p.length + 1, 0, 0, 0, form.values[i].data());
        scr_print_at(p.label, 14, 1, p.label_row, p.label_column);
        form_draw_strip(p.row, p.column, p.length);
    }
    std::strcpy(form.values[data_file].data(), "MARQUEL2.DAT");
    std::strcpy(form.values[save_as].data(), "MARQUEL1.CFG");
    scr_print_at("MARQUEL2.DAT", 14, 4, places[data_file].row, places[data_file].column);
    scr_print_at("MARQUEL1.CFG", 14, 4, places[save_as].row, places[save_as].column);
    form_draw_buttons(button_row, ok_column, cancel_column, 0);
}

// The BBS type pick list over the whole form; Esc, F3 and F10 choose the first.
void pick_bbs_type(Form& form) {
    form_draw_buttons(button_row, ok_column, cancel_column, 0);
    SavedRegion screen = scr_save(0, 24, 0, 79);
    int selected = 1;
    const int code = scr_menu(4, 22, frame_double, bbs_items, menu_exit_keys, selected, false, true);
    if (code != 13 || selected < 1 || selected > static_cast<int>(bbs_items.size())) selected = 1;
    scr_cursor_on();
    form.keyword = bbs_keywords[static_cast<std::size_t>(selected - 1)];
    scr_restore(std::move(screen));
    scr_print_at(bbs_items[static_cast<std::size_t>(selected - 1)].label, 14, 1, 4, 22);
}

int edit(Form& form, Value v) {
    const FieldPlace& p = places[v];
    return scr_field(p.digits ? field_op::edit_digits : field_op::edit_text, 0xB2, p.row, p.column, 0, p.length, form.values[v].data());
}

// The date styles, in a box beside the field while it is edited.
int edit_date_style(Form& form) {
    SavedRegion under = scr_save(9, 13, 55, 74);
    scr_cursor_off();
    scr_box(9, 13, 55, 74, frame_double, true, 14, 1);
    scr_print_at("FULL = JANUARY 1", 14, 1, 10, 57);
    scr_print_at("SHORT = JAN 1", 14, 1, 11, 57);
    scr_print_at("NUMBERS = 01-01", 14, 1, 12, 57);
    const int code = edit(form, date_style);
    scr_restore(std::move(under));
    return code;
}

// The two messages beside Save As. Each first takes away what the other
// left: the empty-name message runs over the label and into the field
// (which the next edit redraws over it), so the second, which must stay
// readable, goes on two rows after the field.
void show_no_file_name() {
    scr_print_at("            ", 14, 1, 22, 59);
    scr_print_at("          ", 14, 1, 23, 62);
    scr_print_at("<--YOU NEED A FILE NAME", 14, 1, 22, 38);
}

void show_unable_to_write() {
    scr_print_at("Save As:  ", 14, 1, 22, 37);
    scr_print_at("<--UNABLE TO", 14, 1, 22, 59);
    scr_print_at("WRITE FILE", 14, 1, 23, 62);
}

// False when the file could not be written.
bool write_config(const Form& form) {
    const auto& v = form.values;
    const char* lines[] = {form.keyword,          v[drop_path].data(),  v[bbs_name].data(),  v[sysop_name].data(),
                           v[locked_baud].data(), v[alias].data(),      v[min_read].data(),  v[min_write].data(),
                           v[min_delete].data(),  v[date_style].data(), v[data_file].data()};
    return write_whole_file(v[save_as].data(), [&lines](pc::File& file) {
        bool ok = true;
        for (const char* line : lines) ok = file.puts(line) && file.puts("\n") && ok;
        return ok;
    });
}

}  // namespace

void config_form() {
    Form form;
    draw(form);
    int stop = 1;
    for (;;) {
        int code = 0;
        if (stop == 1) {
            pick_bbs_type(form);
            code = 9;
        } else if (stop == date_stop) {
            code = edit_date_style(form);
        } else if (stop < ok_stop) {
            if (stop == save_as_stop) form_draw_buttons(button_row, ok_column, cancel_column, 0);
            code = edit(form, static_cast<Value>(stop - first_field_stop));
        } else {
            code = form_button_key(button_row, ok_column, cancel_column, stop == ok_stop ? 1 : 2);
        }

        bool ok_pressed = false;
        stop = form_next_stop(code, stop, ok_stop, cancel_stop, ok_pressed);
        if (ok_pressed) {
            if (form.values[save_as][0] == '\0') {
                show_no_file_name();
                stop = save_as_stop;
            } else if (!write_config(form)) {
                // Nothing to leave with: say so and let the name be changed.
                show_unable_to_write();
                stop = save_as_stop;
            } else {
                stop = 0;
            }
        }
        if (stop == 0) break;
    }
    scr_cursor_on();
    scr_clear(7, 0);
}
