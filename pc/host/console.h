// The machine's side of the sysop's console, as the host's terminal and the
// tests work it: keys put into the BIOS buffer and line input on the
// taken-over screen. (What the terminal draws is video.h's VideoView.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Puts a BIOS key code (scan code << 8 | character) at the end of the key
// buffer, as a keystroke would. False when the buffer is full (15 keys).
bool keyboard_push(uint16_t code);

// DOS buffered console input while the screen is taken over: keys from the
// BIOS keyboard, echoed through the teletype, Backspace erases, Enter ends
// (echoed as a line end). At most `max` characters are kept.
void console_read_line(std::string& line, std::size_t max);

}  // namespace pc
