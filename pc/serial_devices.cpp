#include "pc/serial_devices.h"

#include "pc/bios_serial.h"
#include "pc/fossil.h"
#include "pc/pic.h"
#include "pc/uart.h"

namespace pc {

void install_serial_devices(const MachineConfig& config, const HostServices& host) {
    install_pic();
    install_uarts(config.uart, host.com, config.com_irqs);
    if (host.fossil != nullptr) install_fossil(host.fossil);
    else install_bios_serial();
}

}  // namespace pc
