// The "Batch File Setup" box: the batch file with which the BBS starts the
// door and gets back to itself.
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
    std::string_view hint;
    int hint_column;
};

// Stops 1 to 6, in Tab order.
enum Value { bbs_dir, door_dir, config_name, irq, restart, batch_name, value_count };

constexpr std::array<FieldPlace, value_count> places = {{
    {"BBS Directory:", 9, 13, 9, 28, 40, false, "", 0},
    {"Marquel Directory:", 11, 11, 11, 30, 40, false, "", 0},
    {"Config File Name:", 13, 19, 13, 37, 12, false, "(NAME.EXT)", 51},
    {"Non-Standard IRQ:", 15, 20, 15, 38, 1, true, "(Blank if Standard)", 41},
    {"Command To Restart Board:", 17, 21, 17, 47, 12, false, "", 0},
    {"Batch File Name:", 19, 25, 19, 42, 12, false, "", 0},
}};

constexpr int ok_stop = 7;
constexpr int cancel_stop = 8;
constexpr int button_row = 21, ok_column = 23, cancel_column = 45;

using Values = std::array<std::array<char, 41>, value_count>;

void draw(Values& values) {
    form_install_exit_keys();
    scr_box(8, 22, 10, 70, frame_double, true, 15, 1);
    scr_print_at(" Batch File Setup ", 12, 1, 8, 11);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const FieldPlace& p = places[i];
        scr_field(field_op::clear, 0, p.length + 1, 0, 0, 0, values[i].data());
        scr_print_at(p.label, 14, 1, p.row, p.label_column);
        scr_print_at(p.hint, 14, 1, p.row, p.hint_column);
        form_draw_strip(p.row, p.column, p.length);
    }
    std::strcpy(values[batch_name].data(), "MARQUEL2.BAT");
    scr_print_at("MARQUEL2.BAT", 14, 4, places[batch_name].row, places[batch_name].column);
    form_draw_buttons(button_row, ok_column, cancel_column, 0);
}

// False when the file could not be written.
bool write_batch(const Values& v) {
    return write_whole_file(v[batch_name].data(), [&v](pc::File& file) {
        bool ok = file.puts("ECHO OFF\n");
        ok = file.puts("cd ") && file.puts(v[door_dir].data()) && file.puts("\n") && ok;
        ok = file.puts("MARQUEL2.EXE ") && file.puts(v[config_name].data()) && file.puts(" ") &&
             file.puts(v[irq].data()) && file.puts("\n") && ok;
        ok = file.puts("cd ") && file.puts(v[bbs_dir].data()) && file.puts("\n") && ok;
        // The restart command is the last thing in the file, without a line end.
        return file.puts(v[restart].data()) && ok;
    });
}

// Beside the batch file name, over whatever message was there.
void show_message(std::string_view first, std::string_view second) {
    scr_print_at("             ", 14, 1, 19, 55);
    scr_print_at("           ", 14, 1, 20, 58);
    scr_print_at(first, 14, 1, 19, 55);
    scr_print_at(second, 14, 1, 20, 58);
}

}  // namespace

void batch_form() {
    SavedRegion under = scr_save(8, 22, 10, 70);
    Values values{};
    draw(values);
    int stop = 1;
    while (stop != 0) {
        int code = 0;
        if (stop < ok_stop) {
            if (stop == 1 || stop == 6) form_draw_buttons(button_row, ok_column, cancel_column, 0);
            const FieldPlace& p = places[static_cast<std::size_t>(stop - 1)];
            code = scr_field(p.digits ? field_op::edit_digits : field_op::edit_text, 0xB2, p.row, p.column, 0, p.length,
                             values[static_cast<std::size_t>(stop - 1)].data());
        } else {
            code = form_button_key(button_row, ok_column, cancel_column, stop == ok_stop ? 1 : 2);
        }

        bool ok_pressed = false;
        stop = form_next_stop(code, stop, ok_stop, cancel_stop, ok_pressed);
        if (!ok_pressed) continue;
        if (values[batch_name][0] == '\0') {
            show_message("<--YOU NEED A", "FILE NAME");
            stop = 1 + batch_name;
        } else if (!write_batch(values)) {
            // Nothing to leave with: say so and let the name be changed.
            show_message("<--UNABLE TO", "WRITE FILE");
            stop = 1 + batch_name;
        } else {
            stop = 0;
        }
    }
    scr_restore(std::move(under));
    scr_clear(7, 0);
}
