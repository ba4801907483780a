// The sysop-facing devices of the machine: video adapter, keyboard,
// speaker, and the multitasking host it presents itself as.
#pragma once

#include "pc/host/boot.h"

namespace pc {

// Called by boot after DOS is installed (int 21h is chained).
void install_console_devices(const MachineConfig& config);

// Empties the key buffer and installs int 16h, and chains int 21h for the
// console input functions. `sysop_present` false: nobody sits at the
// machine, and DOS standard input is the NUL device.
void keyboard_install(bool sysop_present = true);

}  // namespace pc
