// Bringing the virtual PC up: which machine it is, the host services it is
// bound to, and installing its devices and services.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/host/services.h"
#include "pc/multitasker.h"
#include "pc/uart.h"
#include "pc/video.h"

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
    // The serial ports' UART model and the IRQ each port is jumpered to (the
    // lines on them are host services).
    UartModel uart = UartModel::i16550;
    std::array<int, 4> com_irqs = com_usual_irq;
    // The environment programs see, "NAME=value" each (PATH is searched
    // for programs). The host's own environment is not passed: its PATH
    // names host directories, not DOS ones.
    std::vector<std::string> environment;
};

// Reset the machine, bind it to `host` and install the timer, the BIOS data
// area, the devices and DOS. The machine uses `host` itself from now on (it
// is host_services()), so the record must outlive the run.
void boot(const MachineConfig& config, HostServices& host);

}  // namespace pc
