#include "host/utf8_codec.h"

#include "host/cp437.h"

namespace host {
namespace {

constexpr uint8_t esc = 0x1B, form_feed = 0x0C;
constexpr std::string_view clear_and_home = "\x1b[2J\x1b[H";

}  // namespace

std::string Utf8Codec::to_peer(std::string_view cp437) {
    std::string out;
    to_peer(cp437, out);
    return out;
}

void Utf8Codec::to_peer(std::string_view cp437, std::string& out) {
    out.reserve(out.size() + cp437.size() + cp437.size() / 2);
    for (const char c : cp437) output(out, static_cast<uint8_t>(c));
}

void Utf8Codec::output(std::string& out, uint8_t byte) {
    switch (out_state_) {
    case Out::escape:
        if (byte >= 0x80) {  // no escape sequence: a character
            out_state_ = Out::text;
            break;
        }
        out += static_cast<char>(byte);
        if (byte == '[') {
            out_state_ = Out::csi;
            csi_parameters_.clear();
        } else {
            out_state_ = byte == esc ? Out::escape : Out::text;
        }
        return;
    case Out::csi:
        if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
            out += static_cast<char>(byte);
            if (csi_parameters_.size() < 16) csi_parameters_ += static_cast<char>(byte);
            return;
        }
        if (byte >= 0x40 && byte <= 0x7E) {  // the final byte
            out += static_cast<char>(byte);
            if (byte == 'J' && csi_parameters_ == "2") out += "\x1b[H";
            out_state_ = Out::text;
            return;
        }
        // Anything else breaks the sequence off and is taken as text.
        out_state_ = Out::text;
        break;
    case Out::text:
        break;
    }
    if (byte == esc) {
        out += static_cast<char>(byte);
        out_state_ = Out::escape;
    } else if (byte == form_feed) {
        out += clear_and_home;
    } else if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        append_cp437_utf8(out, byte);
    }
}

std::string Utf8Codec::from_peer(std::string_view utf8) {
    std::string out;
    for (const char c : utf8) {
        const auto b = static_cast<uint8_t>(c);
        if (in_needed_ > 0) {
            if ((b & 0xC0) == 0x80) {
                in_char_ = in_char_ << 6 | (b & 0x3F);
                if (--in_needed_ > 0) continue;
                const bool valid = in_char_ >= in_minimum_ && in_char_ <= 0x10FFFF &&
                                   (in_char_ < 0xD800 || in_char_ > 0xDFFF);
                const uint8_t code = valid ? cp437_high_code(in_char_) : 0;
                if (code != 0) out += static_cast<char>(code);
                continue;
            }
            in_needed_ = 0;  // cut short: dropped, and this byte starts afresh
        }
        if (b < 0x80) {
            out += c;
        } else if (b >= 0xC2 && b <= 0xDF) {
            in_char_ = b & 0x1F;
            in_needed_ = 1;
            in_minimum_ = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            in_char_ = b & 0x0F;
            in_needed_ = 2;
            in_minimum_ = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            in_char_ = b & 0x07;
            in_needed_ = 3;
            in_minimum_ = 0x10000;
        }
        // A stray continuation byte, C0h, C1h and F5h-FFh are never valid.
    }
    return out;
}

}  // namespace host
