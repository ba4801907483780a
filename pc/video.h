// The video adapter: text memory at B800h (B000h in monochrome mode 7), the
// video BIOS (int 10h), the CGA/MDA mode and status ports and the video
// bytes of the BIOS data area.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

enum class Adapter : uint8_t {
    vga,  // EGA/VGA class: answers int 10h AH=12h BL=10h, no snow
    cga,  // first colour adapter: mode port 3D8h, status port 3DAh
    mda,  // monochrome adapter: mode 7 only, memory at B000h
};

inline constexpr int screen_rows = 25;

// What the host needs to draw the screen.
struct VideoView {
    const uint8_t* cells = nullptr;  // rows x columns cells of the shown page: character, attribute
    uint8_t mode = 3;
    int columns = 80;
    bool text = true;        // a text mode (otherwise nothing can be shown)
    bool mono = false;       // monochrome attributes (mode 7)
    bool display_on = true;  // off: keep showing the last frame
    bool blink = true;       // attribute bit 7 blinks; else it brightens the background
    int cursor_row = 0;      // 0-based
    int cursor_col = 0;
    bool cursor_visible = true;
    int cursor_start = 6;    // scan lines of the cursor within a cell
    int cursor_end = 7;
    int cell_lines = 8;      // scan lines of a character cell (cursor scale)
};

// Installs the adapter in its start mode (3, or 7 for the MDA) with a blank
// screen. Part of boot.
void video_install(Adapter adapter);
VideoView video_view();

// Screen ownership. The terminal is taken over when the program first draws
// (or reads keys); DOS standard output then goes through the teletype into
// video memory. Only with a screen host attached (pc/host/services.h).
bool video_taken_over();
void video_take_over();
// Takes the screen over if video memory differs from what it held at boot
// (a program that writes the memory without any BIOS call).
void video_check_drawn();
// The host gave its terminal back (command interpreter, exit) or took it
// again: DOS standard output follows.
void video_give_back();
void video_retake();

// int 10h AH=0Eh.
void video_teletype(uint8_t ch);

// Accesses to the adapter's mode and status ports, for tests that check a
// port sequence. nullptr stops recording.
struct PortAccess {
    uint16_t port = 0;
    uint8_t value = 0;
    bool write = false;
    bool interrupts = true;  // IF at the time of the access
    constexpr bool operator==(const PortAccess&) const = default;
};
void video_trace_ports(std::vector<PortAccess>* log);

}  // namespace pc
