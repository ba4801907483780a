// The FOSSIL driver's state: its buffers, flow control and what it saw of
// the line. Held in the machine record (machine_state.h); fossil.cpp works it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

class Line;

inline constexpr std::size_t fossil_rx_size = 4096;
// A driver's transmit buffer: the program goes on while the caller holds
// output, and waits only once this much is queued.
inline constexpr std::size_t fossil_tx_size = 4096;

template <std::size_t N>
struct ByteRing {
    std::array<uint8_t, N> bytes{};
    std::size_t head = 0;
    std::size_t count = 0;

    bool full() const { return count == N; }
    void push(uint8_t b) { bytes[(head + count++) % N] = b; }
    uint8_t front() const { return bytes[head]; }
    void pop(std::size_t n = 1) {
        head = (head + n) % N;
        count -= n;
    }
    void clear() { head = count = 0; }
    // The run of queued bytes that lies in one piece from the head.
    std::size_t contiguous() const { return std::min(count, N - head); }
};

struct Fossil {
    Line* line = nullptr;
    bool open_tried = false;
    bool line_open = false;
    ByteRing<fossil_rx_size> rx;
    ByteRing<fossil_tx_size> tx;
    bool overrun = false;
    bool xonxoff_on_transmit = false;
    bool cts_on_transmit = false;
    bool held = false;       // the remote sent XOFF and no XON since
    bool line_gone = false;  // the line's carrier went: nothing more is sent
    bool dcd_hold = false;   // ... while bytes received before it are unread
    uint32_t gone_at = 0;
    bool carrier_due = true;  // the line's carrier is asked at the next look
    uint8_t last_function = 0xFF;
};

}  // namespace pc
