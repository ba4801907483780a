// The board screen: seven posts, the closing row, the prompt and its keys.
#include <string>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/caller_name.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"

namespace {

constexpr char rule = '\xCD';

void in_color(int16_t color) { term_set_color(color, 0); }

void draw_post(const Post& post) {
    const ColorScheme& c = color_scheme;
    in_color(c.line_color);
    print_repeat(rule, 6);
    in_color(c.title_color);
    term_printf(" From: ");
    // Names written before they were made safe on the way in may still
    // hold control characters.
    const std::string name = safe_name(post.name);
    in_color(c.data_color);
    term_printf("%s ", name.c_str());
    in_color(c.line_color);
    print_repeat(rule, 38 - static_cast<int>(name.size()));
    in_color(c.title_color);
    term_printf(" Date: ");
    const std::string date = board_date_text(post.date, door_config.date_style);
    in_color(c.data_color);
    term_printf("%s ", date.c_str());
    in_color(c.line_color);
    print_repeat(rule, 18 - static_cast<int>(date.size()));
    term_printf("\n");
    // Once: line 2 goes on in the colour line 1 ended with.
    in_color(c.message_color);
    print_coded(post.line1);
    print_coded(post.line2);
}

void draw_board() {
    term_clear_screen();
    for (const Post& post : board_posts) draw_post(post);
    in_color(color_scheme.line_color);
    print_repeat(rule, 26);
    term_set_color(14, 0);
    term_printf(" Marquel/2 Version 1.1 ");
    in_color(color_scheme.line_color);
    print_repeat(rule, 29);
}

bool is_leave_key(int key) { return key == 13 || key == 10 || key == 'N' || key == 'n'; }

}  // namespace

void door_finish() {
    term_clear_screen();
    pc::dos_exit(0);
}

void board_show() {
    // One pass per drawing of the board; a dialogue ends the pass, so any
    // number of posts and deletions leaves nothing behind.
    for (;;) {
        if (!door_config.may_read) door_finish();
        board_load();
        draw_board();

        in_color(color_scheme.prompt_color);
        if (door_config.may_delete) {
            term_printf("\nDo You Want to Add a New Message (y/N/d <To Delete Data File>)? ");
        } else if (door_config.may_write) {
            term_printf("\nDo You Want to Add a New Message (y/N)? ");
        } else {
            term_printf("\nPress a Key to Continue...");
            term_getch();
            door_finish();
        }

        for (;;) {
            const int key = term_getch();
            if (is_leave_key(key)) door_finish();
            if (key == 'Y' || key == 'y') {
                compose_post();
                break;
            }
            if ((key == 'D' || key == 'd') && door_config.may_delete) {
                delete_post();
                break;
            }
        }
    }
}
