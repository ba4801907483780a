// A caller's line as the machine's serial devices (the UARTs, the FOSSIL
// driver) see it: a byte stream with modem lines. host/ binds it to a serial
// device, a pty, a socket or stdio; tests script it in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

enum class Parity : uint8_t { none, odd, even, mark, space };

struct LineFormat {
    int data_bits = 8;  // 5 to 8
    Parity parity = Parity::none;
    int stop_bits = 1;  // 1 or 2
    constexpr bool operator==(const LineFormat&) const = default;
};

// The modem's outputs as the PC receives them.
struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
    constexpr bool operator==(const ModemLines&) const = default;
};

class Line {
public:
    virtual ~Line() = default;

    // The program opened the port (first access, or a FOSSIL initialise).
    // False when the host side cannot be opened; the line has reported why.
    // Once it failed, later calls fail at once without a new report.
    virtual bool open() = 0;
    virtual bool is_open() const = 0;

    // Up to `max` received bytes without blocking; 0 when none are ready. A
    // host line may put off looking at its descriptor for a moment to keep
    // the machine's entry points cheap, so 0 is not "nothing arrived".
    virtual std::size_t read(uint8_t* into, std::size_t max) = 0;
    // Takes bytes for sending; returns how many it took (fewer, or 0, while
    // the host cannot take more).
    virtual std::size_t write(const uint8_t* bytes, std::size_t count) = 0;
    // Whether write would take a byte now.
    virtual bool can_write() = 0;
    // `fresh`: the program is reading the modem status right now, so a line
    // with real modem lines asks the device; otherwise the last answer will do.
    virtual ModemLines modem_lines(bool fresh) = 0;

    virtual void set_speed(uint32_t bits_per_second) = 0;
    virtual void set_format(const LineFormat& format) = 0;
    virtual void set_modem_control(bool dtr, bool rts) = 0;
};

}  // namespace pc
