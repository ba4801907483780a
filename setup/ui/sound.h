// The BIOS clock, a timed wait on it and the error tone on the PC speaker.
#pragma once

#include <cstdint>

// The BIOS time-of-day tick count (int 1Ah AH=00h): CX high word, DX low.
uint32_t scr_ticks();

// Busy-waits until the tick count has advanced by the whole part of
// seconds x 18.2. A count that passes midnight keeps counting on.
void scr_wait(double seconds);

// About 150 Hz on timer channel 2 for one to two ticks; port 61h is left
// exactly as it was found.
void scr_beep();
