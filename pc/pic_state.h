// The state of the two 8259 interrupt controllers, held in the machine
// record (machine_state.h); pic.cpp works them.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// The operations are inline and defined in pic.cpp, which alone calls them.
struct PicController {
    uint8_t imr = 0;
    uint8_t isr = 0;
    uint8_t base = 0;
    std::array<uint32_t, 8> sources{};  // who drives each request line
    uint8_t irr = 0;                    // the request lines that are active
    bool read_isr = false;              // OCW3: port 20h/A0h reads ISR, not IRR
    int init_step = 0;                  // 0: operating; 2, 3, 4: ICW expected next
    bool single = false;
    bool need_icw4 = false;

    uint8_t lines() const { return irr; }

    // The request this controller would pass on now: the highest-priority
    // unmasked request above everything in service, or -1.
    inline int best(uint8_t requested) const;

    inline void end_of_interrupt(uint8_t ocw2);
};

struct Pics {
    PicController master;
    PicController slave;
    int deliveries = 0;  // within the current machine entry
};

}  // namespace pc
