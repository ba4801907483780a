// The new-post dialogue: alias question, colour-code help, two lines with
// word wrap, the bad-word test, the preview and the save.
#include <cstdio>
#include <cstring>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"

namespace {

constexpr int line_size = 75;  // 74 characters and the NUL
constexpr char single_rule = static_cast<char>(0xC4);

bool is_no(int key) { return key == 'N' || key == 'n'; }

void say(int16_t color, const char* text) {
    term_set_color(color, 0);
    term_puts(text);
}

void erase_one() { term_printf("\b \b"); }

void show_color_code_help() {
    term_clear_screen();
    say(15, "\n                          Help on Using Color Codes");
    term_set_color(12, 0);
    term_printf("\n%26s", "");
    print_repeat(single_rule, 25);
    say(15, "\n     The format for using color codes is: ^f where f is the foreground");
    say(15, "\n        color.  An example of this is: ^9");
    say(9, "This would be this color!");
    say(15, "\n\n     Here are the codes: ");
    static constexpr const char* codes[] = {"^1 ", "^2 ", "^3 ", "^4 ", "^5 ", "^6 ", "^7 ", "^8 ",
                                            "^9 ", "^A ", "^B ", "^C ", "^D ", "^E ", "^F "};
    for (int16_t color = 1; color <= 15; ++color) say(color, codes[color - 1]);
    say(15, "\n\n  So if you typed: ^FMarquel is my ^CFAVORITE ^Fprogram!  it would appear as:\n");
    say(15, "                        Marquel is my ");
    say(12, "FAVORITE ");
    say(15, "program!");
    say(15, "\n\n                        Good luck with the ");
    static constexpr const char* letters[] = {"C", "O", "L", "O", "R"};
    for (int16_t i = 0; i < 5; ++i) say(static_cast<int16_t>(10 + i), letters[i]);
    say(15, " codes!");
    say(color_scheme.line_color, "\n\n    ");
    term_printf("%c", static_cast<char>(0xDA));
    print_repeat(single_rule, 72);
    term_printf("%c\n", static_cast<char>(0xBF));
}

}  // namespace

void edit_first_line(char* line1, char* line2, int size) {
    const int limit = size - 1;
    int count = 0;
    line1[0] = '\0';
    line2[0] = '\0';
    while (count < limit) {
        const int key = term_getch() & 0xFF;
        if (key == 8) {
            if (count > 0) {
                erase_one();
                line1[--count] = '\0';
            }
        } else if (key == 13) {
            term_printf("\n");
            return;
        } else if (key >= 32 && key <= 127) {
            term_putc(static_cast<int16_t>(key));
            line1[count++] = static_cast<char>(key);
            line1[count] = '\0';
        }
    }
    // Line 1 is full: the unfinished last word moves on to line 2. A blank
    // in position 0 does not count, so a line of one long word stays whole.
    for (int k = limit - 1; k >= 1; --k) {
        if (line1[k] != ' ') continue;
        std::memcpy(line2, line1 + k + 1, static_cast<std::size_t>(limit - k - 1));
        line2[limit - k - 1] = '\0';
        line1[k] = '\0';
        for (int i = 0; i < limit - k; ++i) erase_one();
        break;
    }
    term_printf("\n");
}

void edit_second_line(char* line2, int size) {
    const int limit = size - 1;
    int count = static_cast<int>(std::strlen(line2));
    for (;;) {
        const int key = term_getch() & 0xFF;
        if (key == 8) {
            if (count > 0) {
                erase_one();
                line2[--count] = '\0';
            }
        } else if (key == 13) {
            return;
        } else if (count < limit && key >= 32 && key <= 127) {
            term_putc(static_cast<int16_t>(key));
            line2[count++] = static_cast<char>(key);
            line2[count] = '\0';
        }
    }
}

void compose_post() {
    bool use_alias = false;
    if (door_config.alias_allowed) {
        term_printf("\n\nWould you like to use your alias? (Y/n)");
        use_alias = !is_no(term_getch());
    }
    show_color_code_help();

    char line1[line_size];
    char line2[line_size];
    term_set_color(color_scheme.prompt_color, 0);
    term_printf(" 1: ");
    term_set_color(color_scheme.message_color, 0);
    edit_first_line(line1, line2, line_size);
    term_set_color(color_scheme.prompt_color, 0);
    term_printf(" 2: ");
    term_set_color(color_scheme.message_color, 0);
    term_puts(line2);
    edit_second_line(line2, line_size);

    term_set_color(15, 0);
    if (line1[0] == '\0' && line2[0] == '\0') return;
    if (bad_word_check(line1, line2)) return;

    term_printf("\n\nThis would look like:\n\n");
    term_set_color(color_scheme.message_color, 0);
    print_coded(line1);
    print_coded(line2);
    term_set_color(color_scheme.prompt_color, 0);
    term_printf("\nDo you want to save this message? (Y/n)");
    if (is_no(term_getch())) return;

    const char* name = use_alias && call_context.alias[0] != '\0' ? call_context.alias : call_context.user_name;
    const pc::DosDate today = pc::dos_get_date();
    char date[8];
    std::snprintf(date, sizeof date, "%02d-%02d", today.month, today.day);
    if (!board_save_with(name, date, line1, line2)) {
        // The board drawn next would not show the post: say why first.
        say(12, "\n\nMessage NOT Saved!  The board file could not be written.");
        say(15, "  Hit a key...");
        term_getch();
    }
}
