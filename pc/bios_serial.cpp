#include "pc/bios_serial.h"

#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/line_handoff.h"
#include "pc/machine.h"
#include "pc/uart_regs.h"

namespace pc {
namespace {

constexpr uint16_t bda_segment = 0x0040;
constexpr uint16_t bda_timeouts = 0x007C;  // one byte a port, in seconds here
constexpr uint8_t default_timeout = 1;

// Divisors for the rate field of AH=00h, bits 7-5 (110 to 9600 bit/s).
constexpr uint16_t divisors[] = {1047, 768, 384, 192, 96, 48, 24, 12};

uint32_t ticks_now() { return ticks_at(clock().now()); }

// Polls `reg` until all of `bits` are set; false after the port's time-out.
bool wait_for(uint16_t port, uint8_t bits, uint8_t timeout_seconds) {
    const uint32_t start = ticks_now();
    const uint32_t limit = static_cast<uint32_t>(timeout_seconds) * 182 / 10;
    while ((inp(port) & bits) != bits) {
        if ((ticks_now() + ticks_per_day - start) % ticks_per_day >= limit) return false;
    }
    return true;
}

void bios_int14(Regs& r) {
    if (line_handoff_service(r)) return;
    if (r.dx > 3) return;
    const uint16_t base = peekw(bda_segment, static_cast<uint16_t>(r.dx * 2));
    if (base == 0) return;
    const uint8_t timeout = peekb(bda_segment, static_cast<uint16_t>(bda_timeouts + r.dx));
    const auto lsr = static_cast<uint16_t>(base + reg_lsr);
    const auto msr = static_cast<uint16_t>(base + reg_msr);
    switch (r.ah()) {
    case 0x00: {  // initialise: rate, parity, stop bits, word length
        const uint16_t divisor = divisors[r.al() >> 5];
        outp(static_cast<uint16_t>(base + reg_lcr), lcr_dlab);
        outp(static_cast<uint16_t>(base + reg_data), static_cast<uint8_t>(divisor));
        outp(static_cast<uint16_t>(base + reg_ier), static_cast<uint8_t>(divisor >> 8));
        outp(static_cast<uint16_t>(base + reg_lcr), static_cast<uint8_t>(r.al() & lcr_format));
        outp(static_cast<uint16_t>(base + reg_ier), 0x00);
        r.ah() = inp(lsr);
        r.al() = inp(msr);
        break;
    }
    case 0x01: {  // send AL: DTR and RTS up, wait for DSR and CTS, then THRE
        outp(static_cast<uint16_t>(base + reg_mcr), mcr_dtr | mcr_rts);
        if (!wait_for(msr, msr_dsr | msr_cts, timeout) || !wait_for(lsr, lsr_thre, timeout)) {
            r.ah() = static_cast<uint8_t>(inp(lsr) | status_timed_out);
            break;
        }
        outp(static_cast<uint16_t>(base + reg_data), r.al());
        r.ah() = inp(lsr);
        break;
    }
    case 0x02: {  // receive: DTR up, wait for DSR, then for data
        outp(static_cast<uint16_t>(base + reg_mcr), mcr_dtr);
        if (!wait_for(msr, msr_dsr, timeout) || !wait_for(lsr, lsr_dr, timeout)) {
            r.ah() = static_cast<uint8_t>((inp(lsr) & lsr_errors) | status_timed_out);
            break;
        }
        r.al() = inp(static_cast<uint16_t>(base + reg_data));
        r.ah() = static_cast<uint8_t>(inp(lsr) & lsr_errors);
        break;
    }
    case 0x03:
        r.ah() = inp(lsr);
        r.al() = inp(msr);
        break;
    default:
        break;
    }
}

}  // namespace

void install_bios_serial() {
    for (uint16_t i = 0; i < 4; ++i) pokeb(bda_segment, static_cast<uint16_t>(bda_timeouts + i), default_timeout);
    install_service(0x14, bios_int14);
}

}  // namespace pc
