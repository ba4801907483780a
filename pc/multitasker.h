// Which multitasking host the machine presents itself as, and that host's
// detection answers and idle calls: DESQview's int 21h AX=2B01h signature
// and int 15h pause, the enhanced-mode int 2Fh AX=1600h/1680h, the OS/2
// DOS versions 20.00 and 20.10 with the HLT idle signal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

enum class HostIdentity : uint8_t {
    dos,        // plain DOS: no host answers
    desqview,
    windows,    // enhanced mode: int 2Fh AX=1600h answers 03h
    os2_2000,   // OS/2 DOS box, DOS version 20.00
    os2_2010,   // OS/2 DOS box, DOS version 20.10
};

// "dos", "desqview", "windows", "os2-20.00", "os2-20.10".
std::optional<HostIdentity> host_identity_from_name(std::string_view name);

// Part of boot: int 15h and int 2Fh, the chained int 21h answers and the
// HLT handler. Every release call gives up the processor until input is
// ready or the next timer tick is due.
void multitasker_install(HostIdentity identity);

// Release calls the program made (int 2Fh AX=1680h, int 15h AX=1000h, the
// OS/2 HLT), for tests.
int multitasker_releases();

}  // namespace pc
