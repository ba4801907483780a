// What a terminal sends for a keystroke, turned into the PC's BIOS key code
// (scan code << 8 | character code). xterm, VT220/rxvt and linux-console
// forms; CSI and SS3 cursor keys; Alt as an ESC prefix; UTF-8 characters
// as their code page 437 code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

enum class KeyStatus {
    key,         // `code` is a keystroke
    ignored,     // not a key (a terminal report, an unknown sequence)
    incomplete,  // the start of a sequence; more bytes are needed to decide
};

struct DecodedKey {
    KeyStatus status = KeyStatus::ignored;
    std::size_t length = 0;  // bytes taken from the front (0 when incomplete)
    uint16_t code = 0;
    constexpr bool operator==(const DecodedKey&) const = default;
};

// Decodes the first keystroke of `bytes` (not empty). `final`: no more bytes
// are coming soon (the Esc timeout passed), so an incomplete sequence is
// decided now: a lone ESC is the Esc key. With `final` the result always
// takes at least one byte.
DecodedKey decode_key(std::string_view bytes, bool final);

// Every keystroke in `bytes`, as if no more were coming.
std::vector<uint16_t> decode_keys(std::string_view bytes);

}  // namespace host
