// The PC speaker: timer channel 2 (ports 43h and 42h) gated through port
// 61h. A tone that starts reaches the sysop as the terminal's bell.
#pragma once

#include <cstdint>

namespace pc {

// Part of boot.
void speaker_install();

// True while gate and speaker bits are both on and channel 2 has a count.
bool speaker_sounding();
// The frequency channel 2 is set to, in Hz (0 when it has no count).
double speaker_frequency();

}  // namespace pc
