// The sysop-facing devices of the machine: video adapter, keyboard,
// speaker, and the multitasking host it presents itself as.
#pragma once

#include "pc/host/boot.h"

namespace pc {

// Called by boot after DOS is installed (int 21h is chained).
void install_console_devices(const MachineConfig& config);

}  // namespace pc
