#include "host/telnet_codec.h"

// libtelnet.h uses size_t without including its header.
#include <cstddef>
#include <cstring>
#include <utility>

#include <libtelnet.h>

namespace host {
namespace {

// What the door agrees to; libtelnet refuses every other option and keeps
// the RFC 1143 state that stops negotiation loops.
constexpr telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

void TelnetCodec::Free::operator()(telnet_t* telnet) const { telnet_free(telnet); }

TelnetCodec::TelnetCodec() : telnet_(telnet_init(options, on_event, 0, this)) {}

TelnetCodec::~TelnetCodec() = default;

std::string TelnetCodec::start() {
    telnet_t* t = telnet_.get();
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(t, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(t, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(t, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(t, TELNET_DO, TELNET_TELOPT_NAWS);
    telnet_negotiate(t, TELNET_DO, TELNET_TELOPT_TTYPE);
    return std::exchange(send_, {});
}

TelnetCodec::FromPeer TelnetCodec::from_peer(std::string_view bytes) {
    telnet_recv(telnet_.get(), bytes.data(), bytes.size());
    return {std::exchange(data_, {}), std::exchange(send_, {})};
}

std::string TelnetCodec::to_peer(std::string_view data) {
    std::string out;
    to_peer(data, out);
    return out;
}

void TelnetCodec::to_peer(std::string_view data, std::string& out) {
    // libtelnet's output is gathered in send_ (empty between calls): there
    // it lands straight after `out`'s bytes.
    send_.swap(out);
    if (sending_binary_) {
        telnet_send(telnet_.get(), data.data(), data.size());
        send_.swap(out);
        return;
    }
    // Outside binary mode a CR is followed by LF or NUL.
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '\r' || (i + 1 < data.size() && data[i + 1] == '\n')) continue;
        telnet_send(telnet_.get(), data.data() + start, i + 1 - start);
        static constexpr char nul = '\0';
        telnet_send(telnet_.get(), &nul, 1);
        start = i + 1;
    }
    telnet_send(telnet_.get(), data.data() + start, data.size() - start);
    send_.swap(out);
}

void TelnetCodec::on_event(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetCodec*>(self)->event(*event);
}

// Enter from a telnet client is CR NUL or CR LF (binary mode or not,
// clients differ); the door wants the CR alone.
void TelnetCodec::take_data(std::string_view bytes) {
    for (const char c : bytes) {
        const bool after_cr = std::exchange(after_cr_, c == '\r');
        if (after_cr && (c == '\0' || c == '\n')) continue;
        data_ += c;
    }
}

void TelnetCodec::event(const telnet_event_t& e) {
    switch (e.type) {
    case TELNET_EV_DATA:
        if (!in_long_subnegotiation_) take_data({e.data.buffer, e.data.size});
        break;
    case TELNET_EV_IAC:
        if (e.iac.cmd == TELNET_SE) in_long_subnegotiation_ = false;
        break;
    case TELNET_EV_WARNING:
        // A subnegotiation beyond libtelnet's buffer: it gives the rest up to
        // IAC SE as data, which must not reach the door. Only the message
        // tells this warning from the others.
        if (e.error.msg != nullptr && std::strstr(e.error.msg, "size limit") != nullptr) {
            in_long_subnegotiation_ = true;
        }
        break;
    case TELNET_EV_SEND:
        send_.append(e.data.buffer, e.data.size);
        break;
    case TELNET_EV_DO:
        if (e.neg.telopt == TELNET_TELOPT_BINARY) sending_binary_ = true;
        break;
    case TELNET_EV_DONT:
        if (e.neg.telopt == TELNET_TELOPT_BINARY) sending_binary_ = false;
        break;
    case TELNET_EV_WILL:
        if (e.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_.get());
        break;
    case TELNET_EV_TTYPE:
        if (e.ttype.cmd == TELNET_TTYPE_IS && e.ttype.name != nullptr) terminal_type_ = e.ttype.name;
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (e.sub.telopt == TELNET_TELOPT_NAWS && e.sub.size == 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(e.sub.buffer);
            columns_ = b[0] << 8 | b[1];
            rows_ = b[2] << 8 | b[3];
        }
        break;
    default:  // other commands (NOP, AYT, GA, BREAK ...) and warnings mean nothing to a door
        break;
    }
}

}  // namespace host
