// The two back ends of the serial driver. The dispatch in com_port.cpp has
// already handled local mode and the open/closed checks that both share.
#pragma once

#include <cstdint>

void fossil_open(int16_t port);
void fossil_close();
void fossil_set_baud(int32_t rate);
int fossil_putc(uint8_t byte);
int fossil_getc();
int fossil_char_waiting();
int fossil_carrier();

void uart_open(int16_t port);
void uart_close();
void uart_set_baud(int32_t rate);
void uart_set_format(int16_t data_bits, int16_t parity, int16_t stop_bits);
void uart_set_fifo(int16_t level);
int uart_putc(uint8_t byte);
int uart_getc();
int uart_char_waiting();
int uart_carrier();
