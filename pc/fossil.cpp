#include "pc/fossil.h"

#include <algorithm>
#include <array>

#include "pc/clock.h"
#include "pc/host_api.h"
#include "pc/line.h"

namespace pc {
namespace {

constexpr std::size_t rx_size = 4096;
constexpr uint8_t highest_function = 0x0F;
constexpr uint8_t revision = 5;
constexpr uint32_t receive_timeout_ticks = 91;  // about 5 seconds
constexpr int wait_step_ms = 10;

constexpr uint8_t xon = 0x11, xoff = 0x13;

// Rate field of function 00h, bits 7-5.
constexpr std::array<uint32_t, 8> rates{19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

struct Fossil {
    Line* line = nullptr;
    bool open_tried = false;
    bool line_open = false;
    std::array<uint8_t, rx_size> rx{};
    std::size_t rx_head = 0;
    std::size_t rx_count = 0;
    bool xonxoff_on_transmit = false;
    bool cts_on_transmit = false;
    bool held = false;      // the remote sent XOFF
    bool dcd_shown = false;
    bool dcd_hold = false;  // carrier went while received bytes were unread
    uint8_t last_function = 0xFF;
};

Fossil& fossil() {
    static Fossil f;
    return f;
}

// Take what the line has and the buffer can hold; flow-control bytes act
// and are not stored.
void pull() {
    Fossil& f = fossil();
    if (!f.line_open) return;
    uint8_t buffer[256];
    while (f.rx_count < rx_size) {
        const std::size_t room = std::min(sizeof buffer, rx_size - f.rx_count);
        const std::size_t n = f.line->read(buffer, room);
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t b = buffer[i];
            if (f.xonxoff_on_transmit && (b == xon || b == xoff)) {
                f.held = b == xoff;
                continue;
            }
            f.rx[(f.rx_head + f.rx_count) % rx_size] = b;
            ++f.rx_count;
        }
        if (n > 0) note_activity();
        if (n < room) break;
    }
}

ModemLines modem() {
    Fossil& f = fossil();
    if (!f.line_open) return {};
    ModemLines m = f.line->modem_lines(true);
    if (!m.dcd && f.dcd_shown && f.rx_count > 0) f.dcd_hold = true;
    if (m.dcd || f.rx_count == 0) f.dcd_hold = false;
    m.dcd = m.dcd || f.dcd_hold;
    f.dcd_shown = m.dcd;
    return m;
}

uint16_t status() {
    Fossil& f = fossil();
    const ModemLines m = modem();
    uint8_t ah = 0;
    if (f.rx_count > 0) ah |= 0x01;
    if (!f.line_open || f.line->can_write()) ah |= 0x60;
    uint8_t al = 0x08;  // always set
    if (m.dcd) al |= 0x80;
    return static_cast<uint16_t>(ah << 8 | al);
}

uint32_t ticks_now() { return ticks_at(clock().now()); }

uint32_t ticks_since(uint32_t start) { return (ticks_now() + ticks_per_day - start) % ticks_per_day; }

void set_rate(uint8_t code) {
    Fossil& f = fossil();
    if (!f.line_open) return;
    f.line->set_speed(rates[code >> 5]);
    LineFormat format;
    format.data_bits = 5 + (code & 0x03);
    format.stop_bits = (code & 0x04) ? 2 : 1;
    switch ((code >> 3) & 0x03) {
    case 1: format.parity = Parity::odd; break;
    case 3: format.parity = Parity::even; break;
    default: format.parity = Parity::none; break;
    }
    f.line->set_format(format);
}

// 01h: waits for room while the caller is there; without carrier the byte
// is dropped and the time-out bit set.
uint16_t transmit(uint8_t byte) {
    Fossil& f = fossil();
    if (!f.line_open) return 0x8000 | status();
    for (;;) {
        pull();
        const ModemLines m = modem();
        if (!m.dcd) return static_cast<uint16_t>(0x8000 | status());
        const bool may_send = !(f.xonxoff_on_transmit && f.held) && !(f.cts_on_transmit && !m.cts);
        if (may_send && f.line->can_write() && f.line->write(&byte, 1) == 1) break;
        machine_idle(wait_step_ms);
    }
    note_activity();
    return status();
}

// 02h: waits for a byte; AH bit 7 when none came in time or carrier is gone.
uint16_t receive() {
    Fossil& f = fossil();
    const uint32_t start = ticks_now();
    for (;;) {
        pull();
        if (f.rx_count > 0) {
            const uint8_t b = f.rx[f.rx_head];
            f.rx_head = (f.rx_head + 1) % rx_size;
            --f.rx_count;
            note_activity();
            return b;
        }
        if (!modem().dcd || ticks_since(start) >= receive_timeout_ticks) return 0x8000;
        machine_idle(wait_step_ms);
    }
}

void initialise(Regs& r) {
    Fossil& f = fossil();
    if (!f.open_tried) {
        f.open_tried = true;
        f.line_open = f.line != nullptr && f.line->open();
    }
    f.xonxoff_on_transmit = false;
    f.cts_on_transmit = false;
    f.held = false;
    if (f.line_open) f.line->set_modem_control(true, true);
    f.dcd_shown = modem().dcd;
    r.ax = 0x1954;
    r.bl() = highest_function;
    r.bh() = revision;
}

void service(Regs& r) {
    Fossil& f = fossil();
    const bool repeated = f.last_function == r.ah();
    f.last_function = r.ah();
    if (r.dx > 3) {  // no such port
        if (r.ah() <= 0x03) r.ax = 0x8000;
        return;
    }
    switch (r.ah()) {
    case 0x00:
        set_rate(r.al());
        r.ax = status();
        break;
    case 0x01:
        r.ax = transmit(r.al());
        break;
    case 0x02:
        r.ax = receive();
        break;
    case 0x03:
        pull();
        r.ax = status();
        // Status asked again and again with nothing else done and nothing
        // come in: the program is spinning on it.
        if (repeated && (r.ah() & 0x01) == 0) note_empty_poll();
        break;
    case 0x04:
        initialise(r);
        break;
    case 0x05:  // de-initialise; DTR stays as it is
        f.held = false;
        break;
    case 0x0F:
        f.xonxoff_on_transmit = (r.al() & 0x01) != 0;
        f.cts_on_transmit = (r.al() & 0x02) != 0;
        if (!f.xonxoff_on_transmit) f.held = false;
        break;
    default:
        break;
    }
}

}  // namespace

void install_fossil(Line* line) {
    Fossil& f = fossil();
    f = Fossil{};
    f.line = line;
    // A short jump over the signature, as a driver's entry is laid out.
    static constexpr uint8_t entry[] = {0xEB, 0x0A, 0x90, 0x90, 0x90, 0x90, 0x54, 0x19, highest_function};
    install_code(fossil_entry, entry, service);
    write_vector(0x14, fossil_entry);
    // Flow-control bytes are acted on as they arrive, not when the program
    // next calls.
    add_poller([] {
        if (fossil().line_open) pull();
    });
}

}  // namespace pc
