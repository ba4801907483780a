// The state of the multitasking host the machine presents. Held in the
// machine record (machine_state.h); multitasker.cpp works it.
#pragma once

#include "pc/machine.h"
#include "pc/multitasker.h"

namespace pc {

struct MultitaskerState {
    HostIdentity identity = HostIdentity::windows;
    FarPtr previous_int21;
    int releases = 0;
};

}  // namespace pc
