// The speaker's state: timer channel 2's count as written and port 61h.
// Held in the machine record (machine_state.h); speaker.cpp works it.
#pragma once

#include <cstdint>

namespace pc {

struct SpeakerState {
    uint8_t access = 3;       // 1 low byte only, 2 high byte only, 3 low then high
    bool high_next = false;   // the next byte of a low-then-high count is the high one
    uint16_t count = 0;       // as written; 0 until a count was loaded
    bool count_loaded = false;
    uint8_t port61 = 0;
    bool sounding = false;
};

}  // namespace pc
