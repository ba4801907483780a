// A caller line in memory for unit tests: bytes the caller "types", bytes
// the program sent, the modem lines as switches, and a record of what the
// program set (speed, format, DTR and RTS).
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/host/services.h"

namespace test {

class ScriptedLine final : public pc::Line {
public:
    // --- the test's side ---
    void type(std::string_view bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
    // The caller hangs up: carrier drops (CTS and DSR stay, as a modem's do).
    void hang_up() { modem.dcd = false; }
    std::string take_sent() { return std::exchange(sent, std::string()); }

    std::deque<char> incoming;       // not yet read by the machine
    // Runs at each read before bytes are taken: lets a test act while the
    // program waits (send XON after a while, hang up mid-wait).
    std::function<void()> on_read;
    std::string sent;                // everything the program sent
    pc::ModemLines modem{true, true, false, true};
    bool accept_output = true;       // false: the host cannot take more (stall)
    bool fail_open = false;          // open() fails
    int open_calls = 0;
    int read_calls = 0;
    int fresh_modem_reads = 0;
    std::size_t largest_read = 0;    // the most bytes the machine asked for at once
    std::vector<uint32_t> speeds;    // every set_speed
    std::vector<pc::LineFormat> formats;
    struct Control {
        bool dtr, rts;
        bool operator==(const Control&) const = default;
    };
    std::vector<Control> controls;  // every set_modem_control

    // --- pc::Line ---
    bool open() override {
        ++open_calls;
        opened = !fail_open;
        return opened;
    }
    bool is_open() const override { return opened; }
    std::size_t read(uint8_t* into, std::size_t max) override {
        ++read_calls;
        if (on_read) on_read();
        if (max > largest_read) largest_read = max;
        std::size_t n = 0;
        while (n < max && !incoming.empty()) {
            into[n++] = static_cast<uint8_t>(incoming.front());
            incoming.pop_front();
        }
        return n;
    }
    std::size_t write(const uint8_t* bytes, std::size_t count) override {
        if (!accept_output) return 0;
        sent.append(reinterpret_cast<const char*>(bytes), count);
        return count;
    }
    bool can_write() override { return accept_output; }
    pc::ModemLines modem_lines(bool fresh) override {
        if (fresh) ++fresh_modem_reads;
        return modem;
    }
    void set_speed(uint32_t bps) override { speeds.push_back(bps); }
    void set_format(const pc::LineFormat& f) override { formats.push_back(f); }
    void set_modem_control(bool dtr, bool rts) override { controls.push_back({dtr, rts}); }

private:
    bool opened = false;
};

}  // namespace test
