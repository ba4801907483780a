// The server side of telnet with one caller, over libtelnet: the opening
// negotiation, the caller's bytes split into data for the door and replies,
// and the door's bytes escaped for the caller. No descriptor is touched; the
// line that owns the codec moves the bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace host {

class TelnetCodec {
public:
    TelnetCodec();
    ~TelnetCodec();
    // libtelnet calls back with the codec's address.
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    // The opening: character at a time with the door echoing (WILL ECHO,
    // WILL and DO SUPPRESS-GO-AHEAD), 8-bit data both ways (WILL and DO
    // BINARY), and the caller's window size and terminal type (DO NAWS,
    // DO TERMINAL-TYPE).
    std::string start();

    struct FromPeer {
        std::string data;   // for the door
        std::string reply;  // for the peer, in order
    };
    // What the peer sent, in any pieces.
    FromPeer from_peer(std::string_view bytes);
    // The door's bytes as the peer must receive them.
    std::string to_peer(std::string_view data);
    // The same, appended to `out`.
    void to_peer(std::string_view data, std::string& out);

    // What the peer told about its terminal; 0 and empty until it did.
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    const std::string& terminal_type() const { return terminal_type_; }
    // Whether the door's bytes go out in binary mode (the peer agreed).
    bool sending_binary() const { return sending_binary_; }

private:
    static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
    void event(const telnet_event_t& event);
    void take_data(std::string_view bytes);

    struct Free {
        void operator()(telnet_t* telnet) const;
    };
    std::unique_ptr<telnet_t, Free> telnet_;
    std::string data_;
    std::string send_;
    bool after_cr_ = false;
    bool in_long_subnegotiation_ = false;
    bool sending_binary_ = false;
    int columns_ = 0;
    int rows_ = 0;
    std::string terminal_type_;
};

}  // namespace host
