// The 8250/16450/16550 UART's registers and bits, as the UART model, the
// BIOS serial service and the FOSSIL driver use them: registers as offsets
// from the port's base, then each register's bits.
#pragma once

#include <cstdint>

#include "pc/host/services.h"

namespace pc {

inline constexpr uint16_t reg_data = 0, reg_ier = 1, reg_iir = 2, reg_lcr = 3, reg_mcr = 4, reg_lsr = 5,
                          reg_msr = 6, reg_scr = 7;

inline constexpr uint8_t ier_rda = 0x01, ier_thre = 0x02, ier_ls = 0x04, ier_ms = 0x08;
inline constexpr uint8_t ier_writable = 0x0F;

// IIR: the pending interrupt of the highest priority, and the FIFO bits.
inline constexpr uint8_t iir_modem_status = 0x00, iir_none = 0x01, iir_thre = 0x02, iir_rx_data = 0x04,
                         iir_line_status = 0x06, iir_rx_timeout = 0x0C, iir_fifos_on = 0xC0;

// FCR (written where IIR is read): enable, clear the receiver; enable, DMA
// mode and trigger level are kept.
inline constexpr uint8_t fcr_enable = 0x01, fcr_clear_rx = 0x02, fcr_kept = 0xC9;

inline constexpr uint8_t lcr_word_length = 0x03, lcr_two_stop = 0x04, lcr_parity = 0x08, lcr_even = 0x10,
                         lcr_stick = 0x20, lcr_dlab = 0x80;
// Word length, stop bits and parity: what int 14h's AL carries in bits 4-0.
inline constexpr uint8_t lcr_format = 0x1F;

inline constexpr uint8_t mcr_dtr = 0x01, mcr_rts = 0x02, mcr_out1 = 0x04, mcr_out2 = 0x08, mcr_loop = 0x10;
inline constexpr uint8_t mcr_writable = 0x1F;

inline constexpr uint8_t lsr_dr = 0x01, lsr_oe = 0x02, lsr_errors = 0x1E, lsr_thre = 0x20, lsr_temt = 0x40;

inline constexpr uint8_t msr_dcts = 0x01, msr_ddsr = 0x02, msr_teri = 0x04, msr_ddcd = 0x08;
inline constexpr uint8_t msr_cts = 0x10, msr_dsr = 0x20, msr_ri = 0x40, msr_dcd = 0x80;
inline constexpr uint8_t msr_deltas = 0x0F, msr_lines = 0xF0;

// int 14h's status in AH, the line status register's bits, with bit 7 set
// when the port did not get ready in time.
inline constexpr uint8_t status_timed_out = 0x80;

// The line format LCR (or int 14h's AL) sets.
constexpr LineFormat format_of_lcr(uint8_t lcr) {
    LineFormat f;
    f.data_bits = 5 + (lcr & lcr_word_length);
    f.stop_bits = (lcr & lcr_two_stop) ? 2 : 1;
    if ((lcr & lcr_parity) == 0) f.parity = Parity::none;
    else if (lcr & lcr_stick) f.parity = (lcr & lcr_even) ? Parity::space : Parity::mark;
    else f.parity = (lcr & lcr_even) ? Parity::even : Parity::odd;
    return f;
}

}  // namespace pc
