// The keyboard BIOS (int 16h) with its key buffer in the BIOS data area,
// and DOS console input (int 21h AH=01h, 06h, 07h, 08h, 0Bh, 0Ch) on top.
// Keys come from the host keyboard (pc/host/services.h) or from keyboard_push.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// Part of boot: empties the key buffer and installs int 16h, and chains
// int 21h for the console input functions. `sysop_present` false: nobody
// sits at the machine, and DOS standard input is the NUL device.
void keyboard_install(bool sysop_present = true);

// Puts a BIOS key code (scan code << 8 | character) at the end of the key
// buffer, as a keystroke would. False when the buffer is full (15 keys).
bool keyboard_push(uint16_t code);

// The C run-time's unbuffered console input without echo (int 21h AH=07h):
// the character code, or 0 and then, on the next call, the scan code of an
// extended key. Waits for a key.
int dos_getch();

// DOS buffered console input while the screen is taken over: keys from the
// BIOS keyboard, echoed through the teletype, Backspace erases, Enter ends
// (echoed as a line end). At most `max` characters are kept.
void console_read_line(std::string& line, std::size_t max);

}  // namespace pc
