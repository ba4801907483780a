// The serial port driver: the door's one path to the caller's modem, over a
// FOSSIL driver when one is installed or the PC's UART directly, one port at
// a time; and the probe for a RIPscrip terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

inline constexpr std::size_t com_ring_size = 1024;

// The driver's one state record. com_isr writes rx_head, rx_buf at rx_head
// and xoff_received; the main program writes rx_tail.
struct ComPort {
    uint16_t base = 0;
    bool irq_on_slave = false;
    uint16_t pic_base = 0x20;
    uint8_t irq_mask = 0;
    uint16_t vector = 0;
    pc::FarPtr old_vector{};
    uint8_t rx_buf[com_ring_size] = {};
    volatile uint16_t rx_head = 0;
    volatile uint16_t rx_tail = 0;
    bool cts_flow = true;
    bool xonxoff_flow = true;
    volatile bool xoff_received = false;
    bool is_open = false;
};

extern ComPort com_port;
// Set once by com_detect_fossil: the FOSSIL back end is in use.
extern bool com_using_fossil;

int com_detect_fossil();
// Asks the machine to serve `port` (1 = COM1) with the line `handle` of
// `comm_type` (1 serial, 2 telnet); the machine's status word (see
// pc/line_handoff.h).
uint16_t com_hand_over(int16_t comm_type, uint16_t handle, int16_t port);
void com_open(int16_t port);
void com_close();
void com_set_port(int32_t rate, int16_t data_bits, int16_t parity, int16_t stop_bits);
void com_set_baud(int32_t rate);
// data bits 5-8; parity 0 none, 1 even, 2 odd; stop bits 1 or 2
void com_set_format(int16_t data_bits, int16_t parity, int16_t stop_bits);
// trigger level 1, 4, 8 or 14; anything else turns the FIFOs off
void com_set_fifo(int16_t level);
// The byte when sent, 0 when not (the FOSSIL back end: the driver's AX).
int com_putc(uint8_t byte);
void com_puts(const char* text);
// The next received byte 0-255; -1 when the ring is empty (UART), 0 on a
// driver time-out (FOSSIL) or in local mode.
int com_getc();
int com_char_waiting();
int com_carrier();

// The next received byte within `seconds`, or -1; ends the program (exit
// code 0) when carrier is lost.
int com_wait_char(int16_t seconds);
// 1 when the caller's terminal answers the RIPscrip query, else 0.
int detect_rip();

// The receive interrupt handler of the UART back end.
void com_isr();

// Back to the state of a fresh run (tests).
void com_reset();
