// The local console: the sysop's 80 x 25 text screen written straight into
// video memory (with snow avoidance on a first-generation colour adapter),
// the hardware cursor through the video BIOS and the local keyboard through
// the keyboard BIOS. Rows 1-25 and columns 1-80; rectangles are (top, left,
// bottom, right), inclusive, and are not checked.
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

// Segment of the text screen: B800h, or B000h on a monochrome adapter.
extern uint16_t con_video_seg;
// On for a colour adapter that needs snow avoidance (set by con_init).
extern bool con_snow_check;
// Cursor start and end line found on the first cursor on/off call; -1
// until then.
extern std::array<int16_t, 2> con_cursor_shape;
// The current local colour: foreground 0-15, background 0-15 (8-15 set the
// blink bit). Written by the local ANSI interpreter, read by con_putc.
extern uint16_t local_fg;
extern uint16_t local_bg;

void con_init();

void con_fill(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t character, uint16_t attribute);
// In line: con_putc stores one for every character drawn.
void con_put_cell_in_retrace(uint16_t offset, uint16_t value);
inline void con_put_cell(uint16_t row, uint16_t column, uint16_t character, uint16_t attribute) {
    const auto value = static_cast<uint16_t>(((attribute & 0xFF) << 8) | (character & 0xFF));
    const auto offset = static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2);
    if (con_snow_check) {
        con_put_cell_in_retrace(offset, value);
        return;
    }
    pc::pokew(con_video_seg, offset, value);
}
// The buffer holds (bottom - top + 1) x (right - left + 1) cells of two
// bytes, row after row; the caller owns it.
void con_save(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint8_t* buffer);
void con_restore(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, const uint8_t* buffer);
// Source and destination may overlap.
void con_move(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t dest_row, uint16_t dest_column);
// Characters only: the cells keep their attributes. No wrapping, no
// control characters.
void con_write_string(uint16_t row, uint16_t column, const char* text);
// One character at the cursor in the local colour, with backspace, line
// feed and carriage return; the text area is rows 1-23. Returns `ch`.
int con_putc(int ch);

void con_cursor_move(uint16_t row, uint16_t column);
// Read where the BIOS keeps the cursor (its data area, page 0): whoever
// moved it last, that is the position the BIOS works from, and reading it
// costs no interrupt. In line: the interpreter reads it for every character.
inline uint16_t con_cursor_row() { return static_cast<uint16_t>(pc::peekb(0x0040, 0x0051) + 1); }
inline uint16_t con_cursor_column() { return static_cast<uint16_t>(pc::peekb(0x0040, 0x0050) + 1); }
void con_cursor_off();
void con_cursor_on();

// 1 when a key is waiting (it stays queued), else 0.
int con_key_waiting();
// The next key: its character code 1-255, or 256 + scan code.
int con_get_key();
