// The keyboard BIOS (int 16h) with its key buffer in the BIOS data area,
// and DOS console input (int 21h AH=01h, 06h, 07h, 08h, 0Bh, 0Ch) on top.
// Keys come from the host keyboard (pc/host/services.h).
#pragma once

#include <cstdint>

namespace pc {

// The C run-time's unbuffered console input without echo (int 21h AH=07h):
// the character code, or 0 and then, on the next call, the scan code of an
// extended key. Waits for a key.
int dos_getch();

}  // namespace pc
