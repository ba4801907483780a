// The video adapter's own state (the screen itself lies in video memory,
// the mode and cursor in the BIOS data area). Held in the machine record
// (machine_state.h); video.cpp works it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/video.h"

namespace pc {

// Who has the sysop's terminal: nobody has drawn yet, the program, or the
// host again (command interpreter, exit).
enum class ScreenOwner : uint8_t { fresh, taken, released };

struct VideoState {
    Adapter adapter = Adapter::vga;
    uint8_t mode_register = 0x29;  // last value written to the mode control port
    uint8_t status_phase = 0;
    bool vga_blink = true;
    ScreenOwner owner = ScreenOwner::fresh;
    std::array<uint8_t, 4000> baseline{};  // the screen as boot left it
    std::vector<PortAccess>* trace = nullptr;
};

}  // namespace pc
