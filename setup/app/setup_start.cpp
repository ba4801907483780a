// Start-up of the setup program and its one way out.
#include "setup/app/setup.h"

#include "pc/dos.h"
#include "setup/ui/toolkit.h"

void setup_title_screen() { scr_title_screen("Marquel/2 Setup"); }

void setup_start() {
    // Every screen of the program waits for keys; with nobody to type them
    // it would sit there for good.
    const int input = pc::dos_device_info(0);
    if (input < 0 || (input & pc::device_is_device) == 0 || (input & pc::device_console_input) == 0) {
        pc::dos_write("Unable to start: MQSETUP needs a keyboard and screen (run it in a terminal)!\n");
        pc::dos_exit(1);
    }
    scr_set_theme();
    scr_clear(screen_theme.screen.fg, screen_theme.screen.bg);
    scr_field(0, 0, 0, 0, 0, 0, nullptr);
    scr_field(1, 0, 14, 4, 14, 4, nullptr);
    scr_field(2, 0, 2, 0, 0, 0, nullptr);
    scr_field(3, 0, 0, 7, 24, 70, nullptr);
    setup_title_screen();
    menu_bar_run();
}

void setup_exit() {
    scr_cursor_on();
    scr_clear(15, 0);
    scr_goto(0, 0);
    scr_put_run(' ', 80, 14, 1);
    scr_print_at("THANK YOU FOR USING MARQUEL/2 SETUP", 14, 1, 0, 23);
    scr_cursor_on();
    // The command prompt comes up on the row below the farewell.
    pc::dos_write("\n");
    pc::dos_exit(0);
}
