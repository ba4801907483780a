// The values found in drop-file and configuration lines.
#include <cctype>

#include "door/call/text_helpers.h"

int32_t decimal_value(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // One sign at most is taken: "-5" gives -5, but "+-5" stops at the second sign and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Unsigned arithmetic makes overflow wrap in a defined way: "4294967297" gives 1.
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

void strip_blanks(std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(0, first);
    // A non-blank character surely exists here. If it is the last one, the position equals the
    // size and nothing is erased.
    text.erase(text.find_last_not_of(' ') + 1);
}

void upper_case(char* text) {
    for (; *text != '\0'; ++text) {
        // Only a-z change, whatever the locale, so code page 437 letters from 80h up stay as they
        // are.
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

void upper_case(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}
