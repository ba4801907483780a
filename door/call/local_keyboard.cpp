#include "door/call/local_keyboard.h"

#include "door/call/call_context.h"
#include "door/serial/serial.h"
#include "pc/dos.h"

bool sysop_keyboard_present() {
    const int info = pc::dos_device_info(0);
    return info >= 0 && (info & pc::device_is_device) != 0 && (info & pc::device_console_input) != 0;
}

void refuse_local_call_without_sysop() {
    if (call_context.baud != 0 || sysop_keyboard_present()) return;
    pc::dos_printf("\xFE ERROR: The drop file makes this a local call, but there is no sysop keyboard!\a\a\n");
    pc::dos_exit(1);
}

void refuse_unopened_port_without_sysop() {
    if (call_context.baud == 0 || com_port.is_open || sysop_keyboard_present()) return;
    pc::dos_printf("\xFE ERROR: The drop file names COM%d, which the door cannot use, and there is no sysop "
                   "keyboard!\a\a\n",
                   call_context.port);
    pc::dos_exit(1);
}
