/*
 * Asks DOS about handle 0 and requires both device bits; a negative answer means no keyboard.
 */
#include "door/call/local_keyboard.h"

#include "pc/dos.h"

bool sysop_keyboard_present() {
    const int info = pc::dos_device_info(0);
    return info >= 0 && (info & pc::device_is_device) != 0 && (info & pc::device_console_input) != 0;
}
