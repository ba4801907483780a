#include "host/line_filter.h"

#include <algorithm>

#include "host/telnet_codec.h"
#include "host/utf8_codec.h"

namespace host {

LineFilter::LineFilter(bool telnet, bool utf8)
    : telnet_(telnet ? std::make_unique<TelnetCodec>() : nullptr),
      utf8_(utf8 ? std::make_unique<Utf8Codec>() : nullptr) {}

LineFilter::~LineFilter() = default;

std::string LineFilter::opening() { return telnet_ ? telnet_->start() : std::string(); }

std::string_view LineFilter::to_peer(const uint8_t* bytes, std::size_t count) {
    std::string_view data(reinterpret_cast<const char*>(bytes), count);
    if (utf8_) {
        glyphs_.clear();
        utf8_->to_peer(data, glyphs_);
        data = glyphs_;
    }
    if (!telnet_) return data;
    wire_.clear();
    telnet_->to_peer(data, wire_);
    return wire_;
}

std::size_t LineFilter::from_peer(uint8_t* bytes, std::size_t count, std::string& reply) {
    std::string_view data(reinterpret_cast<const char*>(bytes), count);
    TelnetCodec::FromPeer decoded;
    if (telnet_) {
        decoded = telnet_->from_peer(data);
        reply += decoded.reply;
        data = decoded.data;
    }
    std::string typed;
    if (utf8_) {
        typed = utf8_->from_peer(data);
        data = typed;
    }
    const std::size_t kept = std::min(data.size(), count);
    std::copy_n(data.data(), kept, reinterpret_cast<char*>(bytes));
    return kept;
}

}  // namespace host
