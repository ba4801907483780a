// The two 8259 interrupt controllers of an AT: the first at 20h/21h with
// vectors from 08h, the second at A0h/A1h with vectors from 70h, cascaded on
// the first one's IRQ 2, in fully nested mode with fixed priorities.
#pragma once

#include <cstdint>

namespace pc {

// Start-up state as a PC BIOS leaves it: IRQ 3, 4, 5 and 7 masked on the
// first controller, 8, 10, 11, 12 and 15 on the second.
inline constexpr uint8_t pic_master_startup_mask = 0xB8;
inline constexpr uint8_t pic_slave_startup_mask = 0x9D;

// Installs both controllers, makes them the machine's interrupt source and
// points every hardware vector that is still empty at a BIOS handler that
// masks the unexpected IRQ and sends the end of interrupt.
void install_pic();

// A device drives interrupt request line `irq` (0-15). Several devices may
// share a line; `source` (0-31) tells them apart and the line is active
// while any of them drives it. Requests are level-sensitive: a condition
// the handler left standing interrupts again after the end of interrupt.
void pic_set_request(int irq, int source, bool active);

}  // namespace pc
