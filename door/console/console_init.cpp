#include "door/console/console.h"
#include "pc/machine.h"

uint16_t con_video_seg = 0xB800;
bool con_snow_check = false;
std::array<int16_t, 2> con_cursor_shape{-1, -1};
uint16_t local_fg = 7;
uint16_t local_bg = 0;

namespace {

uint8_t video_mode() {
    pc::Regs r;
    r.ah() = 0x0F;
    pc::intr(0x10, r);
    return r.al();
}

}  // namespace

void con_init() {
    const uint8_t mode = video_mode();
    if (mode != 2 && mode != 3 && mode != 7) {
        pc::Regs r;
        r.ax = 0x0003;
        pc::intr(0x10, r);
    }
    pc::Regs page;
    page.ax = 0x0500;
    pc::intr(0x10, page);

    pc::Regs ega;
    ega.ah() = 0x12;
    ega.bl() = 0x10;
    pc::intr(0x10, ega);
    if (ega.bl() != 0x10) {
        // EGA or later: no snow. Its monochrome mode 7 still shows B000h.
        if (video_mode() == 7) con_video_seg = 0xB000;
        return;
    }
    if (video_mode() == 7) {
        con_video_seg = 0xB000;
    } else {
        con_snow_check = true;
    }
}
