// Bringing the virtual PC up: which machine it is, and installing its
// devices and services.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/multitasker.h"
#include "pc/video.h"

#include "pc/uart.h"

namespace pc {

struct MachineConfig {
    // DOS version that int 21h AH=30h reports.
    uint8_t dos_major = 6;
    uint8_t dos_minor = 22;
    // Current drive at start (0 = A:).
    int start_drive = 2;
    // The sysop's display adapter.
    Adapter adapter = Adapter::vga;
    // False: nobody sits at the machine (no sysop terminal); DOS standard
    // input is then the NUL device, as with "<NUL" on the command line.
    bool sysop_present = true;
    // The multitasking host the machine presents itself as.
    HostIdentity host = HostIdentity::windows;
    // The serial ports: UART model, the caller line on each of COM1-COM4
    // (nullptr: nothing attached) and the IRQ each port is jumpered to.
    UartModel uart = UartModel::i16550;
    std::array<Line*, 4> com_lines{};
    std::array<int, 4> com_irqs = com_usual_irq;
    // Non-null: a FOSSIL driver serving this line answers int 14h.
    Line* fossil_line = nullptr;
    // The environment programs see, "NAME=value" each (PATH is searched
    // for programs). The host's own environment is not passed: its PATH
    // names host directories, not DOS ones.
    std::vector<std::string> environment;
};

// Reset the machine and install the timer, the BIOS data area and DOS.
// The host's clock, files and console must be attached (host_api.h).
void boot(const MachineConfig& config);

}  // namespace pc
