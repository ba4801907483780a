// The local keyboard through the keyboard BIOS.
#include "door/console/console.h"
#include "pc/machine.h"

int con_key_waiting() {
    pc::Regs r;
    r.ah() = 0x01;
    pc::intr(0x16, r);
    return (r.flags & pc::flag_zero) != 0 ? 0 : 1;
}

int con_get_key() {
    while (con_key_waiting() == 0) {
    }
    pc::Regs r;
    r.ah() = 0x00;
    pc::intr(0x16, r);
    if (r.al() != 0) return r.al();
    return 256 + r.ah();
}
