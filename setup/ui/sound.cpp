#include "setup/ui/sound.h"

#include <cmath>

#include "pc/bios_time.h"
#include "pc/machine.h"

using pc::ticks_per_day;  // where the BIOS count wraps at midnight

uint32_t scr_ticks() {
    pc::Regs r;
    r.ah() = 0x00;
    pc::intr(0x1A, r);
    return (static_cast<uint32_t>(r.cx) << 16) | r.dx;
}

void scr_wait(double seconds) {
    const uint32_t start = scr_ticks();
    // start + seconds x 18.2 truncated: with a whole start that is start plus
    // the whole part of the product, nothing at all for a product below 1.
    const double product = seconds * 18.2;
    if (!(product >= 1.0)) return;  // also NaN
    const uint32_t wanted = product >= ticks_per_day ? ticks_per_day : static_cast<uint32_t>(product);
    for (;;) {
        const uint32_t now = scr_ticks();
        // Past midnight the count starts again from 0; count on from there
        // rather than wait for the old target a whole day.
        const uint32_t elapsed = now >= start ? now - start : now + ticks_per_day - start;
        if (elapsed >= wanted) return;
    }
}

void scr_beep() {
    pc::outp(0x43, 0xB6);  // channel 2, low then high byte, mode 3, binary
    const uint8_t kept = pc::inp(0x61);
    pc::outp(0x42, 0x12);  // 7954: about 150 Hz
    pc::outp(0x42, 0x1F);
    pc::outp(0x61, static_cast<uint8_t>(kept | 0x03));
    scr_wait(0.15f);
    pc::outp(0x61, kept);
}
