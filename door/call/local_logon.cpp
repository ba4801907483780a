// Logging a local caller on at the keyboard.
#include "door/call/call_context.h"
#include "door/call/caller_name.h"
#include "pc/dos.h"

void local_logon() {
    pc::dos_printf("\xFE Local Logon\n");
    char typed[sizeof call_context.user_name];
    do {
        pc::dos_printf("\xFE Please enter your name: ");
        // Nothing can ever be typed once the keyboard's input has ended;
        // asking again would never finish.
        if (!pc::dos_read_line(typed, sizeof typed)) pc::dos_exit(1);
    } while (typed[0] == '\0');
    // A terminal in its normal mode passes on what its keys send (Esc and
    // the sequences of cursor keys); the name is shown to other callers.
    set_name(call_context.user_name, typed);
    set_text(call_context.alias, call_context.user_name);
}
