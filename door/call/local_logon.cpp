// Logging a local caller on at the keyboard.
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/caller_name.h"
#include "door/call/local_keyboard.h"
#include "door/call/text_helpers.h"
#include "pc/dos.h"

void local_logon() {
    if (!sysop_keyboard_present()) {
        pc::dos_printf("\xFE ERROR: Local logon, but there is no sysop keyboard to type a name at!\a\a\n");
        pc::dos_exit(1);
    }
    pc::dos_printf("\xFE Local Logon\n");
    char typed[sizeof call_context.user_name];
    do {
        pc::dos_printf("\xFE Please enter your name: ");
        // Nothing can ever be typed once the keyboard's input has ended;
        // asking again would never finish.
        if (!pc::dos_read_line(typed, sizeof typed)) {
            pc::dos_printf("\n\xFE ERROR: The keyboard's input ended before a name was typed!\a\a\n");
            pc::dos_exit(1);
        }
    } while (typed[0] == '\0');
    // A terminal in its normal mode passes on what its keys send (Esc and
    // the sequences of cursor keys); the name is shown to other callers.
    set_name(call_context.user_name, typed);
    set_text(call_context.alias, call_context.user_name);
}
