// The two back ends of the serial driver. The dispatch in com_port.cpp has
// already handled local mode and the open/closed checks that both share.
#pragma once

#include <cstdint>

#include "door/call/call_context.h"
#include "pc/machine.h"

void fossil_open(int16_t port);
void fossil_close();
void fossil_set_baud(int32_t rate);
int fossil_getc();
int fossil_char_waiting();

// The FOSSIL's every-byte calls, in line in the dispatch: one int 14h each,
// DX the port number less one.
inline pc::Regs fossil_call(uint8_t function, uint8_t al = 0) {
    pc::Regs r;
    r.ah() = function;
    r.al() = al;
    r.dx = static_cast<uint16_t>(call_context.port - 1);
    pc::intr(0x14, r);
    return r;
}

inline int fossil_putc(uint8_t byte) { return fossil_call(0x01, byte).ax; }

inline int fossil_carrier() { return (fossil_call(0x03).al() & 0x80) ? 1 : 0; }

void uart_open(int16_t port);
void uart_close();
void uart_set_baud(int32_t rate);
void uart_set_format(int16_t data_bits, int16_t parity, int16_t stop_bits);
void uart_set_fifo(int16_t level);
int uart_putc(uint8_t byte);
int uart_getc();
int uart_char_waiting();
int uart_carrier();
