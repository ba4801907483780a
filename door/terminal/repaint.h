// Putting a saved screen back on both sides after chat or the shell.
#pragma once

#include <cstdint>

// Rows 1-23 of `screen` (a saved 80 x 25 screen, character and attribute
// per cell) sent with term_putc, row after row, so that each full row
// carries on to the next on both screens; row 23 stops at column 78 so
// that nothing scrolls. With `colours`, a colour sequence goes first
// wherever the attribute differs from the last one sent (at first taken
// as 0).
void repaint_window(const uint8_t* screen, bool colours);
