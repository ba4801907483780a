// Giving up the processor: what a HLT, a multitasking host's time-slice
// release, a BIOS wait for a key and a program spinning on empty polls come
// down to. The machine sleeps until input is ready or until the next moment
// at which something the program has been reading would read differently.
#pragma once

#include <cstdint>

namespace pc {

// Held in the machine record (machine_state.h).
struct IdleState {
    // What the program looked at since it last gave up the processor.
    bool saw_ticks = false;       // the tick count: int 1Ah, the tick word
    bool saw_time = false;        // the time of day or the date (int 21h)
    bool output_waiting = false;  // a line could not take another byte
};

// The longest a release may last when the program has read no clock: long
// enough to cost nothing, short enough that what no descriptor announces
// (a serial device's carrier) is seen within a second.
inline constexpr int longest_release_ms = 1000;
// A program waiting for a line to take its output is woken this often.
inline constexpr int output_wait_ms = 5;

// Milliseconds of machine time until the BIOS tick count next advances
// (1 to 110: the last tick of the day lasts until midnight).
int ms_until_next_tick();

// What the program has looked at, for the length of its next release.
void idle_saw_ticks();
void idle_saw_time();
void idle_saw_output_waiting();

// How long a release now may last: until the next tick when the program
// read the tick count since its last release, until the next second of the
// time of day when it read that, else `longest_release_ms`; a few ms while
// output waits for the line. A real clock is waited on a few ms past the
// moment, as its coarse reading lags. Takes what was looked at as the new
// starting point.
int release_ms();

// Gives up the processor until input is ready or `release_ms()` have passed.
void idle_release();

// Forget what was looked at, as a machine reset does.
void idle_reset();

}  // namespace pc
