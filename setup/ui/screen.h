// The setup program's screen through the video BIOS (int 10h, page 0): colour
// pairs, the cursor, clearing, writing one cell or a run of cells, and text
// at a position. Rows 0-24 and columns 0-79, the row always first; colours
// are a foreground 0-15 and a background 0-7, foreground first.
#pragma once

#include <cstdint>
#include <string_view>

struct ColorPair {
    int fg;
    int bg;
};

// The attribute byte that reaches the screen: background x 16 + foreground,
// formed in 8 bits.
constexpr uint8_t scr_attribute(int fg, int bg) { return static_cast<uint8_t>(bg * 16 + fg); }

inline constexpr int screen_last_row = 24;
inline constexpr int screen_last_column = 79;

// Blanks the whole screen in the pair (BIOS scroll-window-down with a line
// count of 0). The cursor does not move.
void scr_clear(int fg, int bg);

// Cursor shape: hidden is start line 15, end line 0; shown is lines 6 to 7.
void scr_cursor_off();
void scr_cursor_on();
void scr_goto(int row, int column);

struct CursorState {
    int row;
    int column;
    int page;
    int start_line;
    int end_line;
};
// From the BIOS read-cursor service for page 0.
CursorState scr_cursor_state();

// One cell at the cursor; the cursor does not move.
void scr_put_char(uint8_t character, int fg, int bg);
// `count` cells from the cursor to the right in one BIOS call; the cursor
// does not move. A count below 1 writes nothing.
void scr_put_run(uint8_t character, int count, int fg, int bg);
// Each character at (row, column + index), control codes as glyphs; the
// cursor is left on the last character written. Characters that would fall
// outside the screen are not written (nothing wraps into the next row).
void scr_print_at(std::string_view text, int fg, int bg, int row, int column);
