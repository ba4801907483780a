// Handing the machine a caller's line that the BBS left open in the door's
// process. A DOS program cannot name a Linux descriptor, so the machine
// offers an extension function of its serial services on int 14h (both the
// BIOS service and the FOSSIL driver answer it):
//
//   in:  AH = B8h (line_handoff_function)
//        AL = comm type: 1 a serial line, 2 a telnet connection
//        BX = the handle (the descriptor number the BBS wrote)
//        DX = the port it serves, 0 = COM1
//   out: AX = a LineHandoffStatus; every other register is kept.
//
// A machine without the extension leaves AX as it was (B8xxh), which no
// status below equals, so a program can tell.
#pragma once

#include <cstdint>

#include "pc/regs.h"

namespace pc {

inline constexpr uint8_t line_handoff_function = 0xB8;

enum class LineHandoffStatus : uint16_t {
    ok = 0,              // the port now serves that line
    not_open = 1,        // the handle is not an open socket, pipe or terminal
    already_bound = 2,   // the command line bound the port; it stays as it is
    not_served = 3,      // the machine has no host that binds lines
    bad_request = 4,     // a comm type other than 1 or 2, or no such port
};

// The host's side is a host service (pc/host/services.h). A host that
// binds the line puts it in the record's `fossil` and answers ok: the
// machine then loads its FOSSIL driver for it, if none is loaded yet.

// Serves the request when AH is line_handoff_function; false otherwise
// (for the serial service to go on with its own functions).
bool line_handoff_service(Regs& r);

}  // namespace pc
