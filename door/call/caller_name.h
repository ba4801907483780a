// Callers' names as the door stores and shows them. A name comes from the
// BBS, which may let callers choose a handle freely, or from the keyboard;
// a control character in it (00h-1Fh, 7Fh) would reach other callers'
// terminals as a command (a cursor move, an OSC clipboard write), so it is
// replaced by a visible stand-in. Code page 437 graphics (80h-FFh) stay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char name_stand_in = '?';

constexpr bool name_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// `text` with every control character replaced; as long as `text`.
std::string safe_name(std::string_view text);

// Stores a name in a fixed string field, cut to what the field holds and
// with no control character left in it.
template <std::size_t N>
void set_name(char (&field)[N], std::string_view text) {
    std::size_t n = 0;
    for (; n < text.size() && n < N - 1; ++n) field[n] = name_control(text[n]) ? name_stand_in : text[n];
    field[n] = '\0';
}
