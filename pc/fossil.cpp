#include "pc/fossil.h"

#include <array>

#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/idle.h"
#include "pc/line_handoff.h"
#include "pc/machine_state.h"
#include "pc/uart_regs.h"

namespace pc {
namespace {

constexpr uint8_t highest_function = 0x0F;
constexpr uint8_t revision = 5;
constexpr uint16_t signature = 0x1954;  // in AX after initialising, and at offset 6 of the entry
constexpr uint32_t receive_timeout_ticks = 91;  // about 5 seconds
// Bytes received before a hang-up keep the carrier shown until they are
// read, but no longer than this after the driver saw the line go (about
// half a second), so a program busy sending still learns of it at once.
constexpr uint32_t carrier_hold_ticks = 9;
constexpr uint32_t finish_output_ticks = 36;  // about 2 seconds
constexpr int wait_step_ms = 10;
// Queued output is handed to the line at the machine's round; a program
// sending faster than rounds come hands it on itself at this much.
constexpr std::size_t drain_batch = 512;

constexpr uint8_t xon = 0x11, xoff = 0x13;

// The status word (functions 00h, 01h, 03h): the line status in AH and the
// modem status in AL, in the UART's own bit positions; bit 3 of AL is always set.
constexpr uint16_t st_rda = lsr_dr << 8, st_ovrn = lsr_oe << 8, st_thre = lsr_thre << 8, st_tsre = lsr_temt << 8;
constexpr uint16_t st_always = 0x0008, st_dcd = msr_dcd;
constexpr uint16_t timeout_bit = status_timed_out << 8;

// Function 0Fh, AL: flow control on what the driver sends.
constexpr uint8_t flow_xonxoff_transmit = 0x01, flow_cts = 0x02;

// Rate field of function 00h, bits 7-5.
constexpr std::array<uint32_t, 8> rates{19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

uint32_t ticks_now() { return ticks_at(clock().now()); }

uint32_t ticks_since(uint32_t start) { return (ticks_now() + ticks_per_day - start) % ticks_per_day; }

Fossil& fossil() { return machine().fossil; }

// Looks at the line's own carrier. When it goes, queued output is dropped
// and an XOFF no longer holds anything: nobody is left to send to.
// `fresh`: the program asks now, so a line with real modem lines is asked too.
void check_line(bool fresh) {
    Fossil& f = fossil();
    if (!f.line_open || f.line_gone) return;
    if (f.line->modem_lines(fresh).dcd) return;
    f.line_gone = true;
    f.gone_at = ticks_now();
    f.dcd_hold = f.rx.count > 0;
    f.held = false;
    f.tx.clear();
}

// Takes everything the line has, so that its end is always seen; what the
// buffer cannot hold is dropped, the newest bytes first, and noted as an
// overrun. Flow-control bytes act and are not stored.
void pull() {
    Fossil& f = fossil();
    if (!f.line_open) return;
    uint8_t buffer[256];
    for (int round = 0; round < 64; ++round) {
        const std::size_t n = f.line->read(buffer, sizeof buffer);
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t b = buffer[i];
            if (f.xonxoff_on_transmit && (b == xon || b == xoff)) {
                f.held = b == xoff && !f.line_gone;
                continue;
            }
            if (f.rx.full()) {
                f.overrun = true;
            } else {
                f.rx.push(b);
            }
        }
        if (n > 0) note_activity();
        if (n < sizeof buffer) break;
    }
}

// Hands queued output to the line as far as flow control and the line let.
void drain() {
    Fossil& f = fossil();
    if (!f.line_open || f.tx.count == 0) return;
    if (f.xonxoff_on_transmit && f.held) return;
    if (f.cts_on_transmit && !f.line->modem_lines(false).cts) return;
    while (f.tx.count > 0 && f.line->can_write()) {
        const std::size_t n = f.line->write(&f.tx.bytes[f.tx.head], f.tx.contiguous());
        if (n == 0) break;
        f.tx.pop(n);
    }
    if (f.tx.count > 0) idle_saw_output_waiting();
}

// At the machine's round: take input, notice a hang-up, move output on.
void service_line() {
    pull();
    check_line(false);
    drain();
    fossil().carrier_due = true;
}

// The carrier as the line reports it, asked afresh once a round: a program
// that checks it for each byte it sends does not cost a host call for each.
void look_at_carrier() {
    Fossil& f = fossil();
    if (!f.carrier_due) return;
    f.carrier_due = false;
    check_line(true);
}

// After a hang-up: shown while bytes received before it are unread.
[[gnu::noinline]] bool carrier_held() {
    Fossil& f = fossil();
    if (!f.line_open) return false;
    if (f.rx.count == 0 || ticks_since(f.gone_at) >= carrier_hold_ticks) f.dcd_hold = false;
    return f.dcd_hold;
}

bool carrier() {
    Fossil& f = fossil();
    if (f.carrier_due && f.line_open) look_at_carrier();
    if (f.line_open && !f.line_gone) return true;
    return carrier_held();
}

// The status word but for the carrier.
uint16_t queue_status(const Fossil& f) {
    return static_cast<uint16_t>(st_always | (f.rx.count > 0 ? st_rda : 0) | (f.overrun ? st_ovrn : 0) |
                                 (f.tx.full() ? 0 : st_thre) | (f.tx.count == 0 ? st_tsre : 0));
}

uint16_t status() { return static_cast<uint16_t>(queue_status(fossil()) | (carrier() ? st_dcd : 0)); }

[[gnu::noinline]] void set_rate(uint8_t code) {
    Fossil& f = fossil();
    if (!f.line_open) return;
    f.line->set_speed(rates[code >> 5]);
    f.line->set_format(format_of_lcr(code & lcr_format));
}

// 0Bh: queues the byte if there is room; AX 1 when queued, 0 when not.
// Without carrier the byte is dropped and counts as taken.
bool queue(uint8_t byte) {
    Fossil& f = fossil();
    look_at_carrier();
    if (!f.line_open || f.line_gone) return true;
    if (f.tx.full()) return false;
    f.tx.push(byte);
    if (f.tx.count >= drain_batch) drain();
    note_activity();
    return true;
}

// Waits for room in the queue while the caller is there; false when the
// line went. Out of line: the common call finds room at once.
[[gnu::noinline]] bool wait_for_room() {
    Fossil& f = fossil();
    for (;;) {
        if (!f.line_open || f.line_gone) return false;
        if (!f.tx.full()) return true;
        machine_idle(wait_step_ms);
        check_line(true);
    }
}

// 01h: queues the byte, waiting for room while the caller is there and
// holds output (XOFF, CTS) or the host cannot take more. A hang-up ends
// the wait at once: the byte is dropped and the time-out bit set.
uint16_t transmit(uint8_t byte) {
    Fossil& f = fossil();
    if ((!f.line_open || f.line_gone || f.tx.full()) && !wait_for_room()) {
        return static_cast<uint16_t>(timeout_bit | status());
    }
    f.tx.push(byte);
    if (f.tx.count >= drain_batch) drain();
    note_activity();
    return status();
}

// 08h: waits until everything queued has gone to the line, or the line went.
[[gnu::noinline]] void flush_output() {
    Fossil& f = fossil();
    for (;;) {
        check_line(true);
        if (!f.line_open || f.line_gone || f.tx.count == 0) return;
        machine_idle(wait_step_ms);
    }
}

// De-initialising: what is queued still goes out to a slow reader, but the
// program is not kept for long, nor at all while the caller holds output.
[[gnu::noinline]] void finish_output() {
    Fossil& f = fossil();
    const uint32_t start = ticks_now();
    for (;;) {
        check_line(true);
        drain();
        if (!f.line_open || f.line_gone || f.tx.count == 0 || f.held) break;
        if (ticks_since(start) >= finish_output_ticks) break;
        machine_idle(wait_step_ms);
    }
    f.tx.clear();
}

// 02h: waits for a byte; AH bit 7 when none came in time or carrier is gone.
[[gnu::noinline]] uint16_t receive() {
    Fossil& f = fossil();
    const uint32_t start = ticks_now();
    for (;;) {
        if (f.rx.count > 0) {
            const uint8_t b = f.rx.front();
            f.rx.pop();
            note_activity();
            return b;
        }
        if (!carrier() || ticks_since(start) >= receive_timeout_ticks) return timeout_bit;
        machine_idle(wait_step_ms);  // its machine entry serves the line
    }
}

[[gnu::noinline]] void initialise(Regs& r) {
    Fossil& f = fossil();
    if (!f.open_tried) {
        f.open_tried = true;
        f.line_open = f.line != nullptr && f.line->open();
    }
    f.xonxoff_on_transmit = false;
    f.cts_on_transmit = false;
    f.held = false;
    if (f.line_open && !f.line_gone) f.line->set_modem_control(true, true);
    check_line(true);
    r.ax = signature;
    r.bl() = highest_function;
    r.bh() = revision;
}

// 03h: the status word; an overrun is reported once.
void report_status(Fossil& f, Regs& r, bool repeated) {
    f.overrun = false;
    // Status asked again and again with nothing else done and nothing come
    // in: the program is spinning on it.
    if (repeated && (r.ax & st_rda) == 0) note_empty_poll();
}

[[gnu::noinline]] void serve(Regs& r) {
    if (r.ah() == line_handoff_function && line_handoff_service(r)) return;
    Fossil& f = fossil();
    const bool repeated = f.last_function == r.ah();
    f.last_function = r.ah();
    if (r.dx > 3) {  // no such port
        if (r.ah() <= 0x03) r.ax = timeout_bit;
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
        r.ax = status();
        report_status(f, r, repeated);
        break;
    case 0x04:
        initialise(r);
        break;
    case 0x05:  // de-initialise; DTR stays as it is
        finish_output();
        f.held = false;
        break;
    case 0x08:
        flush_output();
        break;
    case 0x09:  // purge output
        f.tx.clear();
        break;
    case 0x0A:  // purge input
        f.rx.clear();
        f.overrun = false;
        break;
    case 0x0B:
        r.ax = queue(r.al()) ? 1 : 0;
        break;
    case 0x0C:  // peek at the next byte without taking it
        r.ax = f.rx.count > 0 ? f.rx.front() : 0xFFFF;
        break;
    case 0x0F:
        f.xonxoff_on_transmit = (r.al() & flow_xonxoff_transmit) != 0;
        f.cts_on_transmit = (r.al() & flow_cts) != 0;
        if (!f.xonxoff_on_transmit) f.held = false;
        drain();
        break;
    default:
        break;
    }
}

// Input is taken in and queued output moved on at the machine's round, a
// few hundred entries apart, as a driver's interrupts would; before the machine
// waits or hands the terminal over, a round runs too. Between rounds the
// two calls a program makes for every byte, sending it (01h) and the
// status word (03h), cost a few loads while the caller is there, the
// queue has room short of a hand-over, the carrier needs no fresh look and
// nobody spins on the status; everything else is served in full.
void service(Regs& r) {
    Fossil& f = fossil();
    const uint8_t function = r.ah();
    if (r.dx <= 3 && f.line_open && !f.line_gone && !f.carrier_due) {
        if (function == 0x01 && f.tx.count + 1 < drain_batch) {
            f.last_function = function;
            f.tx.push(r.al());
            note_activity();
            // The queue holds the byte and has room for more.
            r.ax = static_cast<uint16_t>(st_always | st_thre | st_dcd | (f.rx.count > 0 ? st_rda : 0) |
                                         (f.overrun ? st_ovrn : 0));
            return;
        }
        if (function == 0x03 && (f.last_function != function || f.rx.count > 0)) {
            f.last_function = function;
            r.ax = static_cast<uint16_t>(queue_status(f) | st_dcd);
            f.overrun = false;
            return;
        }
    }
    serve(r);
}

}  // namespace

void install_fossil(Line* line) {
    fossil().line = line;
    // A short jump over the signature, as a driver's entry is laid out.
    static constexpr uint8_t entry[] = {0xEB, 0x0A, 0x90, 0x90, 0x90, 0x90, signature & 0xFF, signature >> 8,
                                        highest_function};
    install_code(fossil_entry, entry, service);
    write_vector(0x14, fossil_entry);
    // Flow-control bytes are acted on and queued output moves on as the
    // line allows, not only when the program next calls.
    add_poller([] {
        if (fossil().line_open) service_line();
    });
}

}  // namespace pc
