// The FOSSIL back end: every operation is one int 14h call with DX the
// port number less one.
#include "door/call/call_context.h"
#include "door/serial/com_backends.h"
#include "pc/machine.h"

namespace {

pc::Regs fossil_call_on(int16_t port, uint8_t function, uint8_t al) {
    pc::Regs r;
    r.ah() = function;
    r.al() = al;
    r.dx = static_cast<uint16_t>(port - 1);
    pc::intr(0x14, r);
    return r;
}

}  // namespace

void fossil_open(int16_t port) {
    pc::Regs r;
    r.ah() = 0x04;
    r.bx = 0x0000;  // no break-flag address
    r.dx = static_cast<uint16_t>(port - 1);
    pc::intr(0x14, r);
    fossil_call_on(port, 0x0F, 0x03);  // XON/XOFF on transmit, CTS/RTS
}

void fossil_close() { fossil_call(0x05); }

void fossil_set_baud(int32_t rate) {
    uint8_t code = 0;
    switch (rate) {
    case 300: code = 0x43; break;
    case 1200: code = 0x83; break;
    case 2400: code = 0xA3; break;
    case 4800: code = 0xC3; break;
    case 9600: code = 0xE3; break;
    case 19200: code = 0x03; break;
    case 38400: code = 0x23; break;
    default: return;  // the driver stays at the rate the BBS set
    }
    fossil_call(0x00, code);
}

int fossil_getc() {
    pc::Regs r = fossil_call(0x02);
    if (r.ah() & 0x80) return 0;
    return r.al();
}

int fossil_char_waiting() {
    pc::Regs r = fossil_call(0x03);
    return r.ah() & 0x01;
}

