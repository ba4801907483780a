// What the two kinds of sysop chat share: the screen, cursor and colour as
// they were when chat began.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int screen_cells = 80 * 25;

struct ChatEntry {
    std::array<uint8_t, screen_cells * 2> screen{};  // rows 1-25: character, attribute
    int row = 1;
    int column = 1;
    int fg = 7;
    int bg = 0;
};

extern ChatEntry chat_entry;

// The key waiting on one side, read as a keystroke wait reads it (status
// bar redrawn, carrier tested, hot keys carried out) but from that side
// only: a keystroke wait prefers the local keyboard and, after a hot key,
// takes the next key from either side, which would put the sysop's key on
// the caller's side or the reverse. 0 after a hot key.
int chat_local_key();
int chat_caller_key();

// Both end with chat_active cleared and the old screen repainted.
void split_screen_chat();
void line_chat();
