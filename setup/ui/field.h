// The one-line field editor of the forms and its shared settings.
#pragma once

#include <array>
#include <cstdint>

#include "setup/ui/screen.h"

inline constexpr int field_caller_keys = 16;

struct FieldSettings {
    ColorPair text{7, 0};    // the content of the field
    ColorPair typed{15, 0};  // the character just inserted
    ColorPair fill{2, 0};    // the empty part of the field
    ColorPair ins{14, 0};    // the INS indicator
    int ins_row = 24;
    int ins_column = 70;
    // The exit-key set: the caller's codes (unused entries 0, which never
    // match) and Enter, put in by the reset and kept from then on. A code is
    // compared as one byte with a typed character or an extended key's scan
    // code.
    std::array<uint8_t, field_caller_keys> exit_keys{};
    uint8_t fixed_exit_key = 13;
};

// Starts with the values of a reset; changed only through scr_field.
extern FieldSettings field_settings;

namespace field_op {
inline constexpr int reset = 0;
inline constexpr int text_colors = 1;   // a, b text; c, d typed
inline constexpr int fill_colors = 2;   // a, b
inline constexpr int ins_indicator = 3; // a, b colours; c row, d column
inline constexpr int edit_text = 6;     // a row, b column, d max length; fill; buffer
inline constexpr int edit_digits = 7;
inline constexpr int clear = 8;         // a byte count; buffer
inline constexpr int exit_keys = 9;     // a count; buffer holds the codes
}  // namespace field_op

// Operations 6 and 7 edit the NUL-terminated text in `buffer` (at least max
// length + 1 bytes, zero after the content) until a key of the exit-key set
// ends the edit, and return that key code; every other operation returns 0.
// Operations 4, 5 and above 9 do nothing.
int scr_field(int operation, uint8_t fill, int a, int b, int c, int d, char* buffer);
