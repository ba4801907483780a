// What a line's flags put between the door's bytes and the caller: telnet
// (,telnet) outermost on the wire, a UTF-8 terminal (,utf8) inside it. A
// plain line has none, and pays nothing for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host {

class TelnetCodec;
class Utf8Codec;

class LineFilter {
public:
    LineFilter(bool telnet, bool utf8);
    ~LineFilter();
    LineFilter(const LineFilter&) = delete;
    LineFilter& operator=(const LineFilter&) = delete;

    // What the peer is sent first when the line opens (the telnet opening).
    std::string opening();
    // The door's bytes as the peer must receive them; valid until the next call.
    std::string_view to_peer(const uint8_t* bytes, std::size_t count);
    // What the peer sent: the door's part is put back into `bytes` (it is
    // never longer) and its length returned; answers for the peer are
    // appended to `reply`.
    std::size_t from_peer(uint8_t* bytes, std::size_t count, std::string& reply);

private:
    std::unique_ptr<TelnetCodec> telnet_;
    std::unique_ptr<Utf8Codec> utf8_;
    std::string glyphs_;  // the door's bytes as UTF-8, before telnet
    std::string wire_;
};

}  // namespace host
