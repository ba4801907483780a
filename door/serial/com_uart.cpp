// The UART back end: the port programmed directly, received bytes taken by
// com_isr into the ring, sending polled with CTS and XON/XOFF flow control.
#include "door/call/call_context.h"
#include "door/serial/com_backends.h"
#include "door/serial/serial.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

constexpr uint16_t reg_data = 0, reg_ier = 1, reg_iir = 2, reg_lcr = 3, reg_mcr = 4, reg_lsr = 5, reg_msr = 6;
constexpr uint16_t bios_segment = 0x0040, bios_tick_word = 0x006C;
constexpr int send_budget = 2160;  // tick changes, about 118.6 seconds

uint16_t reg(uint16_t offset) { return static_cast<uint16_t>(com_port.base + offset); }

// Counts tick changes against the send budget; false once it is spent.
class SendBudget {
public:
    bool spend() {
        const uint16_t now = pc::peekw(bios_segment, bios_tick_word);
        if (now != noted_) {
            noted_ = now;
            if (--left_ <= 0) return false;
        }
        return true;
    }

private:
    uint16_t noted_ = pc::peekw(bios_segment, bios_tick_word);
    int left_ = send_budget;
};

}  // namespace

void uart_open(int16_t port) {
    static constexpr uint16_t bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static constexpr int16_t usual_irqs[] = {4, 3, 4, 3};
    const int16_t irq = call_context.irq != 0 ? call_context.irq : usual_irqs[port - 1];
    com_port.irq_on_slave = call_context.irq > 7;
    com_port.pic_base = com_port.irq_on_slave ? 0xA0 : 0x20;
    com_port.base = bases[port - 1];
    com_port.vector = static_cast<uint16_t>(irq <= 7 ? irq + 8 : irq + 0x68);
    com_port.irq_mask = static_cast<uint8_t>(1 << (irq % 8));

    pc::inp(reg(reg_data));  // stale conditions
    pc::inp(reg(reg_iir));
    pc::disable();
    com_port.old_vector = pc::dos_get_vector(static_cast<uint8_t>(com_port.vector));
    pc::dos_set_vector(static_cast<uint8_t>(com_port.vector), pc::far_fn(com_isr));
    com_port.rx_head = 0;
    com_port.rx_tail = 0;
    pc::outp(reg(reg_mcr), static_cast<uint8_t>(pc::inp(reg(reg_mcr)) | 0x0B));
    pc::outp(reg(reg_ier), 0x01);
    const uint16_t mask_port = static_cast<uint16_t>(com_port.pic_base + 1);
    pc::outp(mask_port, static_cast<uint8_t>(pc::inp(mask_port) & ~com_port.irq_mask));
    pc::enable();
    com_set_fifo(14);
}

void uart_close() {
    com_set_fifo(0);
    pc::disable();
    const uint16_t mask_port = static_cast<uint16_t>(com_port.pic_base + 1);
    pc::outp(mask_port, static_cast<uint8_t>(pc::inp(mask_port) | com_port.irq_mask));
    pc::outp(reg(reg_ier), 0x00);
    pc::outp(reg(reg_mcr), static_cast<uint8_t>(pc::inp(reg(reg_mcr)) & 0xF7));
    pc::dos_set_vector(static_cast<uint8_t>(com_port.vector), com_port.old_vector);
    pc::enable();
    // DTR stays: the modem keeps the call for the BBS.
    pc::outp(reg(reg_mcr), static_cast<uint8_t>(pc::inp(reg(reg_mcr)) & 0xFD));
}

void uart_set_fifo(int16_t level) {
    uint8_t fcr = 0x00;
    switch (level) {
    case 1: fcr = 0x01; break;
    case 4: fcr = 0x41; break;
    case 8: fcr = 0x81; break;
    case 14: fcr = 0xC1; break;
    default: break;
    }
    pc::outp(reg(reg_iir), fcr);
}

void uart_set_baud(int32_t rate) {
    if (rate == 0) return;
    const auto divisor = static_cast<uint16_t>(115200 / rate);
    pc::disable();
    const uint8_t lcr = pc::inp(reg(reg_lcr));
    pc::outp(reg(reg_lcr), static_cast<uint8_t>(lcr | 0x80));
    pc::outp(reg(reg_data), static_cast<uint8_t>(divisor & 0xFF));
    pc::outp(reg(reg_ier), static_cast<uint8_t>(divisor >> 8));
    pc::outp(reg(reg_lcr), lcr);
    pc::enable();
}

void uart_set_format(int16_t data_bits, int16_t parity, int16_t stop_bits) {
    if (data_bits < 5 || data_bits > 8 || parity < 0 || parity > 2 || stop_bits < 1 || stop_bits > 2) return;
    uint8_t lcr = static_cast<uint8_t>(data_bits - 5);
    if (stop_bits == 2) lcr |= 0x04;
    if (parity == 1) lcr |= 0x18;
    if (parity == 2) lcr |= 0x08;
    pc::disable();
    pc::outp(reg(reg_lcr), lcr);
    pc::enable();
}

int uart_putc(uint8_t byte) {
    SendBudget budget;
    pc::outp(reg(reg_mcr), static_cast<uint8_t>(pc::inp(reg(reg_mcr)) | 0x0B));
    if (com_port.cts_flow) {
        while ((pc::inp(reg(reg_msr)) & 0x10) == 0) {
            if (!budget.spend()) return 0;
        }
    }
    if (com_port.xonxoff_flow) {
        while (com_port.xoff_received && (pc::inp(reg(reg_msr)) & 0x80) != 0) {
        }
    }
    while ((pc::inp(reg(reg_lsr)) & 0x20) == 0) {
        if (!budget.spend()) return 0;
    }
    pc::disable();
    pc::outp(reg(reg_data), byte);
    pc::enable();
    return byte;
}

int uart_getc() {
    if (com_port.rx_tail == com_port.rx_head) return -1;
    const uint8_t byte = com_port.rx_buf[com_port.rx_tail];
    com_port.rx_tail = static_cast<uint16_t>((com_port.rx_tail + 1) % com_ring_size);
    return byte;
}

int uart_char_waiting() { return com_port.rx_tail != com_port.rx_head ? 1 : 0; }

int uart_carrier() { return (pc::inp(reg(reg_msr)) & 0x80) ? 1 : 0; }
