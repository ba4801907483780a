// The colour scheme editor: the door's five board colours on a live sample
// of its board screen, saved to COLORS.DAT.
#include <array>
#include <cstdint>
#include <string_view>

#include "pc/file.h"
#include "setup/app/setup.h"
#include "setup/ui/toolkit.h"

namespace {

enum Color { title, message, line, prompt, data, color_count };

using Colors = std::array<int, color_count>;

constexpr Colors default_colors = {10, 11, 9, 13, 12};

constexpr std::array<MenuItem, 6> color_items = {{
    {"Title Color   ", "1Tt"},
    {"Message Color ", "2Mm"},
    {"Line Color    ", "3Ll"},
    {"Prompt Color  ", "4Pp"},
    {"Data Color    ", "5Dd"},
    {"Exit          ", "6Ee"},
}};
constexpr int exit_item = 6;

constexpr uint8_t rule = 0xCD;
constexpr std::string_view sample_message = "Welcome to Marquel/2!!!  Marquel/2 created by Fennrick";
constexpr std::string_view sample_credit = "This colour scheme by the board's sysop!";
constexpr std::string_view sample_prompt = "Do you wants to enter a new Marquel (y/N):";
constexpr std::string_view help_keys = "Press the UP and DOWN Arrow Keys to Change Color";
constexpr std::string_view help_enter = "Enter to Select";

void rule_run(int row, int column, int count, int fg) {
    scr_goto(row, column);
    scr_put_run(rule, count, fg, 0);
}

// The parts of the sample drawn in one colour.
void draw_part(Color c, int fg) {
    switch (c) {
    case title:
        scr_print_at("From: ", fg, 0, 8, 7);
        scr_print_at("Date: ", fg, 0, 8, 54);
        break;
    case message:
        scr_print_at(sample_message, fg, 0, 9, 0);
        scr_print_at(sample_credit, fg, 0, 10, 0);
        break;
    case line:
        rule_run(8, 0, 6, fg);
        rule_run(8, 21, 32, fg);
        rule_run(8, 66, 13, fg);
        rule_run(11, 0, 79, fg);
        break;
    case prompt: scr_print_at(sample_prompt, fg, 0, 12, 0); break;
    case data:
        scr_print_at("Fennrick", fg, 0, 8, 13);
        scr_print_at("02-01", fg, 0, 8, 60);
        break;
    case color_count: break;
    }
}

// The whole sample, in the order its pieces overlap: the blank after the
// name lies under the rule that follows it.
void draw_sample(const Colors& colors) {
    rule_run(8, 0, 6, colors[line]);
    scr_print_at(" ", colors[line], 0, 8, 6);
    scr_print_at("From: ", colors[title], 0, 8, 7);
    scr_print_at("Fennrick ", colors[data], 0, 8, 13);
    rule_run(8, 21, 32, colors[line]);
    scr_print_at("Date: ", colors[title], 0, 8, 54);
    scr_print_at("02-01", colors[data], 0, 8, 60);
    rule_run(8, 66, 13, colors[line]);
    scr_print_at(sample_message, colors[message], 0, 9, 0);
    scr_print_at(sample_credit, colors[message], 0, 10, 0);
    rule_run(11, 0, 79, colors[line]);
    scr_print_at(sample_prompt, colors[prompt], 0, 12, 0);
}

// The run-time's decimal conversion: leading blanks, a sign, digits; 0 when
// there are none. Kept within 32 bits as the value is written back as read.
int decimal(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// COLORS.DAT when there is one; a colour whose line is missing keeps its default.
Colors read_colors() {
    Colors colors = default_colors;
    pc::File file = pc::File::open("COLORS.DAT", pc::OpenMode::read_text);
    if (!file) return colors;
    char text[81];
    for (int& c : colors) {
        if (!file.gets(text, sizeof text)) break;
        c = decimal(text);
        // The rest of an over-long line is not the next colour.
        std::string_view got(text);
        while (!got.empty() && got.back() != '\n' && file.gets(text, sizeof text)) got = text;
    }
    file.close();
    return colors;
}

// False when the file could not be written.
bool save_colors(const Colors& colors) {
    return write_whole_file("COLORS.DAT", [&colors](pc::File& file) {
        bool ok = true;
        for (const int c : colors) ok = file.printf("%d\n", c) > 0 && ok;
        return ok;
    });
}

// Up and Down until Enter, the sample following each change.
void adjust(int& color, Color which) {
    scr_cursor_off();
    scr_print_at(help_keys, 14, 0, 20, 17);
    scr_print_at(help_enter, 14, 0, 21, 34);
    for (;;) {
        const int code = scr_read_key();
        if (code == key::enter || code == key::enter_alt) break;
        if (code == key::up && ++color > 15) color = 1;
        if (code == key::down && --color < 1) color = 15;
        draw_part(which, color);
    }
    scr_cursor_on();
    scr_print_at(help_keys, 1, 1, 20, 17);
    scr_print_at(help_enter, 1, 1, 21, 34);
}

}  // namespace

void color_editor() {
    scr_box(8, 12, 0, 79, frame_blank, true, 0, 0);
    Colors colors = read_colors();
    bool changed = false;
    for (;;) {
        draw_sample(colors);
        int selected = 1;
        const int code = scr_menu(15, 34, frame_single, color_items, menu_exit_keys, selected, false, true);
        if (code == key::enter && selected >= 1 && selected < exit_item) {
            changed = true;
            adjust(colors[static_cast<std::size_t>(selected - 1)], static_cast<Color>(selected - 1));
        } else if (code == key::enter || code == key::esc || code == key::f3 || code == key::f10) {
            break;
        } else {
            scr_beep();
        }
    }
    scr_cursor_off();
    if (changed && scr_yes_no("Do you want to save changes?", 14, 6) == 'Y') {
        // A file that cannot be written is not passed over in silence.
        while (!save_colors(colors) && scr_yes_no("Cannot write COLORS.DAT! Try again?", 14, 6) == 'Y') {
        }
    }
    scr_cursor_on();
    scr_clear(7, 0);
}
