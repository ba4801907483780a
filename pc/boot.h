// Bringing the virtual PC up: which machine it is, and installing its
// devices and services.
#pragma once

#include <cstdint>

namespace pc {

struct MachineConfig {
    // DOS version that int 21h AH=30h reports.
    uint8_t dos_major = 6;
    uint8_t dos_minor = 22;
    // Current drive at start (0 = A:).
    int start_drive = 2;
};

// Reset the machine and install the timer, the BIOS data area and DOS.
// The host's clock, files and console must be attached (host_api.h).
void boot(const MachineConfig& config);

}  // namespace pc
