// Handing the caller's line that a DOOR32.SYS BBS left open to the machine.
#include "door/serial/serial.h"
#include "pc/line_handoff.h"

uint16_t com_hand_over(int16_t comm_type, uint16_t handle, int16_t port) {
    pc::Regs r;
    r.ah() = pc::line_handoff_function;
    r.al() = static_cast<uint8_t>(comm_type);
    r.bx = handle;
    r.dx = static_cast<uint16_t>(port - 1);
    pc::intr(0x14, r);
    return r.ax;
}
