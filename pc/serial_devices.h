// The serial side of the machine: interrupt controllers, UARTs and the
// int 14h service (the BIOS's, or a FOSSIL driver's).
#pragma once

#include "pc/host/boot.h"

namespace pc {

// The lines come from the host services (COM1-COM4, the FOSSIL line).
void install_serial_devices(const MachineConfig& config, const HostServices& host);

}  // namespace pc
