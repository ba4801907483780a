// Waiting for the next timer tick: what a HLT, a multitasking host's
// time-slice release and a BIOS wait for a key come down to.
#pragma once

#include <cstdint>

namespace pc {

// Held in the machine record (machine_state.h).
struct IdleState {
    // The tick that the last release waited for. The clock reads in
    // hundredths (and a coarse host clock lags a few ms more), so just after
    // a tick it may still show the time before it; a release then waits for
    // the tick after the one already waited out instead of waking again and
    // again for it.
    int64_t waited_for = -1;
};

// Milliseconds of machine time until the BIOS tick count next advances
// past the tick the previous call waited for (1 to 110).
int ms_until_next_tick();

// Gives up the processor until input is ready or the next tick is due.
void idle_until_next_tick();

// Forget the tick waited for last, as a machine reset does.
void idle_reset();

}  // namespace pc
