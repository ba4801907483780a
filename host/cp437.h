// Code page 437 and Unicode: one glyph for each of the 256 codes (control
// codes are glyphs too, as the PC's character generator draws them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

char32_t cp437_glyph(uint8_t code);
// UTF-8 of the glyph of `code`, appended to `out`.
void append_cp437_utf8(std::string& out, uint8_t code);
// The code page 437 code of a Unicode character; '?' when it has none.
uint8_t cp437_from_unicode(char32_t c);
// The code 80h-FFh whose glyph is `c`; 0 when no code in that half has it.
uint8_t cp437_high_code(char32_t c);
// UTF-8 text typed by a user turned into code page 437 bytes.
std::string cp437_from_utf8(std::string_view utf8);

}  // namespace host
