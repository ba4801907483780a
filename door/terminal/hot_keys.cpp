// The sysop's hot keys on the local keyboard. They are carried out here and
// never reach the board; keys from the caller's line never come this way.
#include "door/call/call_context.h"
#include "door/console/console.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"

int hot_key_dispatch() {
    const int key = con_get_key();
    switch (key) {
    case key_alt_d:
        shell_to_dos();
        return 0;
    case key_f6:
        call_context.time_limit = static_cast<int16_t>(call_context.time_limit - 5);
        status_line_draw();
        return 0;
    case key_f7:
        call_context.time_limit = static_cast<int16_t>(call_context.time_limit + 5);
        status_line_draw();
        return 0;
    case key_f9:
        pc::dos_exit(0);
    case key_f10:
        if (!chat_active) sysop_chat();
        return 0;
    case key_home:
        help_line_shown = !help_line_shown;
        status_line_draw();
        return 0;
    default:
        return key;
    }
}
