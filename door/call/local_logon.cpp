// Logging a local caller on at the keyboard.
#include "door/call/call_context.h"
#include "pc/dos.h"

void local_logon() {
    pc::dos_printf("\xFE Local Logon\n");
    do {
        pc::dos_printf("\xFE Please enter your name: ");
        // Nothing can ever be typed once the keyboard's input has ended;
        // asking again would never finish.
        if (!pc::dos_read_line(call_context.user_name, sizeof call_context.user_name)) pc::dos_exit(1);
    } while (call_context.user_name[0] == '\0');
    set_text(call_context.alias, call_context.user_name);
}
