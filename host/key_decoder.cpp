#include "host/key_decoder.h"

#include <array>
#include <optional>

#include "host/cp437.h"

namespace host {
namespace {

constexpr uint16_t key_esc = 0x011B;
constexpr uint16_t key_backspace = 0x0E08;
constexpr uint16_t key_tab = 0x0F09;
constexpr uint16_t key_shift_tab = 0x0F00;
constexpr uint16_t key_enter = 0x1C0D;
constexpr uint16_t key_ctrl_enter = 0x1C0A;

// Scan codes of the US keyboard for the printable ASCII characters.
constexpr std::array<uint8_t, 128> ascii_scan = [] {
    std::array<uint8_t, 128> t{};
    auto set = [&t](std::string_view chars, std::string_view scans) {
        for (std::size_t i = 0; i < chars.size(); ++i) t[static_cast<uint8_t>(chars[i])] = static_cast<uint8_t>(scans[i]);
    };
    set("1234567890-=", "\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D");
    set("!@#$%^&*()_+", "\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D");
    set("qwertyuiop[]", "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B");
    set("QWERTYUIOP{}", "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B");
    set("asdfghjkl;'`", "\x1E\x1F\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29");
    set("ASDFGHJKL:\"~", "\x1E\x1F\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29");
    set("\\zxcvbnm,./", "\x2B\x2C\x2D\x2E\x2F\x30\x31\x32\x33\x34\x35");
    set("|ZXCVBNM<>?", "\x2B\x2C\x2D\x2E\x2F\x30\x31\x32\x33\x34\x35");
    t[' '] = 0x39;
    return t;
}();

enum Modifier { plain = 0, shift = 1, alt = 2, ctrl = 4 };

// The grey keys and their codes: plain (also with Shift), Ctrl, Alt.
struct NavKey {
    uint16_t plain, ctrl, alt;
};
constexpr NavKey nav_up{0x4800, 0x8D00, 0x9800};
constexpr NavKey nav_down{0x5000, 0x9100, 0xA000};
constexpr NavKey nav_right{0x4D00, 0x7400, 0x9D00};
constexpr NavKey nav_left{0x4B00, 0x7300, 0x9B00};
constexpr NavKey nav_home{0x4700, 0x7700, 0x9700};
constexpr NavKey nav_end{0x4F00, 0x7500, 0x9F00};
constexpr NavKey nav_pgup{0x4900, 0x8400, 0x9900};
constexpr NavKey nav_pgdn{0x5100, 0x7600, 0xA100};
constexpr NavKey nav_ins{0x5200, 0x9200, 0xA200};
constexpr NavKey nav_del{0x5300, 0x9300, 0xA300};

uint16_t nav_code(const NavKey& k, int mods) {
    if (mods & alt) return k.alt;
    if (mods & ctrl) return k.ctrl;
    return k.plain;
}

// F1-F12 with Shift, Ctrl or Alt.
uint16_t function_key(int n, int mods) {
    uint8_t scan = 0;
    if (n <= 10) {
        const int base = (mods & alt) ? 0x68 : (mods & ctrl) ? 0x5E : (mods & shift) ? 0x54 : 0x3B;
        scan = static_cast<uint8_t>(base + n - 1);
    } else {
        const int base = (mods & alt) ? 0x8B : (mods & ctrl) ? 0x89 : (mods & shift) ? 0x87 : 0x85;
        scan = static_cast<uint8_t>(base + n - 11);
    }
    return static_cast<uint16_t>(scan << 8);
}

constexpr DecodedKey key(uint16_t code, std::size_t length) { return {KeyStatus::key, length, code}; }
constexpr DecodedKey ignored(std::size_t length) { return {KeyStatus::ignored, length, 0}; }
constexpr DecodedKey incomplete() { return {KeyStatus::incomplete, 0, 0}; }

uint16_t plain_byte(uint8_t b) {
    switch (b) {
    case 0x00: return 0x0300;  // Ctrl-@
    case 0x08: case 0x7F: return key_backspace;
    case 0x09: return key_tab;
    case 0x0A: return key_ctrl_enter;
    case 0x0D: return key_enter;
    case 0x1B: return key_esc;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: break;
    }
    if (b < 0x20) return static_cast<uint16_t>((ascii_scan['a' + b - 1] << 8) | b);  // Ctrl-A..Ctrl-Z
    return static_cast<uint16_t>((ascii_scan[b] << 8) | b);
}

// ESC followed by this byte is the key pressed with Alt.
std::optional<uint16_t> alt_byte(uint8_t b) {
    if (b >= '1' && b <= '9') return static_cast<uint16_t>((0x78 + b - '1') << 8);
    switch (b) {
    case '0': return 0x8100;
    case '-': return 0x8200;
    case '=': return 0x8300;
    case ' ': return 0x3920;
    case 0x7F: case 0x08: return 0x0E00;
    case 0x0D: return 0x1C00;
    case 0x09: return 0xA500;
    default: break;
    }
    if (b > 0x20 && b < 0x7F && ascii_scan[b] != 0) return static_cast<uint16_t>(ascii_scan[b] << 8);
    return std::nullopt;
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
int modifiers_of(int param) { return param >= 2 ? (param - 1) & 7 : plain; }

std::optional<uint16_t> tilde_key(int n, int mods) {
    switch (n) {
    case 1: case 7: return nav_code(nav_home, mods);
    case 2: return nav_code(nav_ins, mods);
    case 3: return nav_code(nav_del, mods);
    case 4: case 8: return nav_code(nav_end, mods);
    case 5: return nav_code(nav_pgup, mods);
    case 6: return nav_code(nav_pgdn, mods);
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11, mods);
    case 23: case 24: return function_key(n - 12, mods);
    default: return std::nullopt;
    }
}

std::optional<uint16_t> letter_key(char final_byte, int mods) {
    switch (final_byte) {
    case 'A': return nav_code(nav_up, mods);
    case 'B': return nav_code(nav_down, mods);
    case 'C': return nav_code(nav_right, mods);
    case 'D': return nav_code(nav_left, mods);
    case 'H': return nav_code(nav_home, mods);
    case 'F': return nav_code(nav_end, mods);
    case 'P': return function_key(1, mods);
    case 'Q': return function_key(2, mods);
    case 'S': return function_key(4, mods);
    case 'Z': return key_shift_tab;
    default: return std::nullopt;
    }
}

DecodedKey decode_csi(std::string_view b, bool final) {
    // b starts with ESC [
    if (b.size() < 3) return final ? key(0x1A00, 2) : incomplete();  // Alt-[
    if (b[2] == '[') {  // linux console F1-F5: ESC [ [ A..E
        if (b.size() < 4) return final ? ignored(3) : incomplete();
        if (b[3] >= 'A' && b[3] <= 'E') return key(function_key(b[3] - 'A' + 1, plain), 4);
        return ignored(4);
    }
    if (b[2] == 'M') {  // X10 mouse report: three bytes follow
        if (b.size() < 6) return final ? ignored(b.size()) : incomplete();
        return ignored(6);
    }
    std::size_t i = 2;
    while (i < b.size() && static_cast<uint8_t>(b[i]) >= 0x30 && static_cast<uint8_t>(b[i]) <= 0x3F) ++i;
    const std::size_t params_end = i;
    while (i < b.size() && static_cast<uint8_t>(b[i]) >= 0x20 && static_cast<uint8_t>(b[i]) <= 0x2F) ++i;
    if (i == b.size()) return final ? ignored(b.size()) : incomplete();
    const auto final_byte = static_cast<uint8_t>(b[i]);
    if (final_byte < 0x40 || final_byte > 0x7E) return ignored(i);  // broken off by another byte
    const std::size_t length = i + 1;
    const std::string_view params = b.substr(2, params_end - 2);
    if (params_end != i) return ignored(length);  // intermediate bytes: not a key
    if (!params.empty() && (params[0] < '0' || params[0] > '9') && params[0] != ';') return ignored(length);  // private: reports

    int values[2] = {0, 0};
    int count = 0;
    for (const char c : params) {
        if (c == ';') {
            if (++count >= 2) break;
        } else if (c >= '0' && c <= '9') {
            values[count] = values[count] * 10 + (c - '0');
            if (values[count] > 9999) return ignored(length);
        } else {
            return ignored(length);
        }
    }
    const int mods = modifiers_of(values[1]);
    if (final_byte == 'R') return ignored(length);  // cursor position report
    std::optional<uint16_t> code;
    if (final_byte == '~') {
        code = tilde_key(values[0], mods);
    } else {
        code = letter_key(static_cast<char>(final_byte), mods);
    }
    return code ? key(*code, length) : ignored(length);
}

DecodedKey decode_ss3(std::string_view b, bool final) {
    // b starts with ESC O
    if (b.size() < 3) return final ? key(0x1800, 2) : incomplete();  // Alt-O
    std::size_t at = 2;
    int mods = plain;
    if (b[2] >= '1' && b[2] <= '9') {  // old xterm: ESC O 2 P
        if (b.size() < 4) return final ? ignored(3) : incomplete();
        mods = modifiers_of(b[2] - '0');
        at = 3;
    }
    const char c = b[at];
    const std::size_t length = at + 1;
    if (c == 'M') return key(key_enter, length);
    if (c == 'R') return key(function_key(3, mods), length);
    if (const auto code = letter_key(c, mods); code && c != 'Z') return key(*code, length);
    // Application keypad.
    static constexpr std::string_view keypad_chars = "jklmnopqrstuvwxy";
    static constexpr std::array<uint16_t, 16> keypad_codes = {
        0x372A, 0x4E2B, 0x332C, 0x4A2D, 0x532E, 0x352F, 0x5230, 0x4F31,
        0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939,
    };
    if (const auto pos = keypad_chars.find(c); pos != std::string_view::npos) return key(keypad_codes[pos], length);
    return ignored(length);
}

DecodedKey decode_escape(std::string_view b, bool final) {
    if (b.size() == 1) return final ? key(key_esc, 1) : incomplete();
    const auto next = static_cast<uint8_t>(b[1]);
    if (next == '[') return decode_csi(b, final);
    if (next == 'O') return decode_ss3(b, final);
    if (const auto code = alt_byte(next)) return key(*code, 2);
    return key(key_esc, 1);  // Esc, then whatever follows on its own
}

DecodedKey decode_utf8(std::string_view b, bool final) {
    const auto lead = static_cast<uint8_t>(b[0]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return ignored(1);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= b.size()) return final ? ignored(i) : incomplete();
        const auto c = static_cast<uint8_t>(b[i]);
        if ((c & 0xC0) != 0x80) return ignored(i);
        cp = (cp << 6) | (c & 0x3F);
    }
    const uint8_t code = cp437_from_unicode(cp);
    if (code == '?' && cp != U'?') return ignored(length);
    return key(code, length);  // typed as with Alt and the keypad: no scan code
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool final) {
    if (bytes.empty()) return ignored(0);
    const auto b0 = static_cast<uint8_t>(bytes[0]);
    if (b0 == 0x1B) return decode_escape(bytes, final);
    if (b0 >= 0x80) return decode_utf8(bytes, final);
    return key(plain_byte(b0), 1);
}

std::vector<uint16_t> decode_keys(std::string_view bytes) {
    std::vector<uint16_t> codes;
    while (!bytes.empty()) {
        DecodedKey d = decode_key(bytes, false);
        if (d.status == KeyStatus::incomplete) d = decode_key(bytes, true);
        if (d.status == KeyStatus::key) codes.push_back(d.code);
        bytes.remove_prefix(d.length);
    }
    return codes;
}

}  // namespace host
