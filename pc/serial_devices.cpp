#include "pc/serial_devices.h"

#include "pc/bios_serial.h"
#include "pc/fossil.h"
#include "pc/pic.h"
#include "pc/uart.h"

namespace pc {

void install_serial_devices(const MachineConfig& config) {
    install_pic();
    install_uarts(config.uart, config.com_lines, config.com_irqs);
    if (config.fossil_line != nullptr) install_fossil(config.fossil_line);
    else install_bios_serial();
}

}  // namespace pc
