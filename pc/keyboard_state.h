// The keyboard BIOS's and DOS console input's own state (the key buffer
// itself lies in the BIOS data area). Held in the machine record
// (machine_state.h); keyboard.cpp works it.
#pragma once

#include "pc/machine.h"

namespace pc {

struct KeyboardState {
    FarPtr previous_int21;
    int pending_scan = -1;  // DOS console input: the scan code after a 0
    bool sysop_present = true;
};

}  // namespace pc
