// Waiting for the next timer tick: what a HLT, a multitasking host's
// time-slice release and a BIOS wait for a key come down to.
#pragma once

namespace pc {

// Milliseconds of machine time until the BIOS tick count next advances
// past the tick the previous call waited for (1 to 110).
int ms_until_next_tick();

// Gives up the processor until input is ready or the next tick is due.
void idle_until_next_tick();

// Forget the tick waited for last (a new machine).
void idle_reset();

}  // namespace pc
