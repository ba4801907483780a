// Small helpers for the door's DOS text files and fixed-size text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/file.h"

bool file_exists(std::string_view dos_name);

// One line of a DOS text file without its line end: at most size - 1
// characters are stored and the rest of a longer line is skipped, so an
// over-long line never shifts the lines after it. False at the end.
bool read_text_line(pc::File& file, char* buffer, int size);

// The leading decimal value of `text` as atol reads it: leading white space,
// an optional sign, digits up to the first other character; 0 without
// digits. Digits beyond 32 bits wrap as in a 32-bit long instead of being
// undefined.
int32_t decimal_value(std::string_view text);
// The low 16 bits as a signed number.
inline int16_t low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Removes leading and trailing blanks in place (tabs stay).
void strip_blanks(std::string& text);
// ASCII upper case, as the DOS run-time's toupper.
void upper_case(char* text);
void upper_case(std::string& text);

// Copies `text` into a fixed string field, cut to what the field holds.
template <std::size_t N>
void set_text(char (&field)[N], std::string_view text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n > 0) std::memcpy(field, text.data(), n);
    field[n] = '\0';
}
