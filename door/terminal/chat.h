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

// Both end with chat_active cleared and the old screen repainted.
void split_screen_chat();
void line_chat();
