// The colour text screen in video memory (B800h), read back by the tests
// that look at what a program drew there.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace test {

struct TextCell {
    uint8_t ch = 0;
    uint8_t attr = 0;
    bool operator==(const TextCell&) const = default;
};

// Row 0-24, column 0-79.
inline TextCell text_cell(int row, int column) {
    const auto at = static_cast<uint16_t>((row * 80 + column) * 2);
    return {pc::peekb(0xB800, at), pc::peekb(0xB800, static_cast<uint16_t>(at + 1))};
}
// A row's 80 characters, and its 80 attributes as bytes.
inline std::string text_row_chars(int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) text += static_cast<char>(text_cell(row, column).ch);
    return text;
}
inline std::string text_row_attrs(int row) {
    std::string attrs;
    for (int column = 0; column < 80; ++column) attrs += static_cast<char>(text_cell(row, column).attr);
    return attrs;
}

}  // namespace test
