// The UART's receive interrupt: drains the UART into the ring.
#include "door/serial/serial.h"
#include "pc/machine.h"

namespace {

constexpr uint8_t xon = 0x11, xoff = 0x13;

}  // namespace

void com_isr() {
    const uint16_t base = com_port.base;
    // The mask also lets the 16550's character time-out (0Ch) through.
    if ((pc::inp(static_cast<uint16_t>(base + 2)) & 0x07) == 0x04) {
        do {
            const uint8_t byte = pc::inp(base);
            if (com_port.xonxoff_flow && byte == xoff) {
                com_port.xoff_received = true;
                break;
            }
            if (com_port.xonxoff_flow && byte == xon) {
                com_port.xoff_received = false;
                break;
            }
            com_port.xoff_received = false;
            const auto next = static_cast<uint16_t>((com_port.rx_head + 1) % com_ring_size);
            // A full ring keeps the 1023 bytes waiting and drops the newcomer,
            // rather than letting the indices meet and lose them all.
            if (next != com_port.rx_tail) {
                com_port.rx_buf[com_port.rx_head] = byte;
                com_port.rx_head = next;
            }
        } while (pc::inp(static_cast<uint16_t>(base + 5)) & 0x01);
    }
    if (com_port.irq_on_slave) pc::outp(0xA0, 0x20);
    pc::outp(0x20, 0x20);
}
