// Multitasker support: which multitasking host (if any) the door runs
// under, and giving the rest of the time slice back to it.
#pragma once

#include <cstdint>

// 0 none, 1 DESQview, 2 Windows in enhanced mode, 3 OS/2 with DOS version
// 20.00-20.09, 4 OS/2 with DOS version 20.10 or later. Set only by
// mt_detect.
extern uint16_t mt_host;

// Tries hosts 1 to 4 in order; the first present wins and is stored in
// mt_host. Returns the host found, or 0 (mt_host unchanged).
int mt_detect();

// Releases the current time slice to mt_host's host; nothing without one.
void mt_give_slice();
