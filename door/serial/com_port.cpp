// The operations of the serial driver, each choosing its back end.
#include "door/call/call_context.h"
#include "door/serial/com_backends.h"
#include "door/serial/serial.h"
#include "pc/dos.h"

ComPort com_port;
bool com_using_fossil = false;

namespace {

bool local_mode() { return call_context.baud == 0; }

}  // namespace

int com_detect_fossil() {
    const pc::FarPtr handler = pc::dos_get_vector(0x14);
    com_using_fossil = pc::peekw(handler.seg, static_cast<uint16_t>(handler.off + 6)) == 0x1954;
    return com_using_fossil ? 1 : 0;
}

void com_open(int16_t port) {
    if (com_port.is_open || port < 1 || port > 4) return;
    if (com_using_fossil) fossil_open(port);
    else uart_open(port);
    com_port.is_open = true;
}

void com_close() {
    if (!com_port.is_open) return;
    com_port.is_open = false;
    if (com_using_fossil) fossil_close();
    else uart_close();
}

void com_set_port(int32_t rate, int16_t data_bits, int16_t parity, int16_t stop_bits) {
    if (!com_port.is_open) return;
    com_set_baud(rate);
    com_set_format(data_bits, parity, stop_bits);
}

void com_set_baud(int32_t rate) {
    if (com_using_fossil) fossil_set_baud(rate);
    else uart_set_baud(rate);
}

void com_set_format(int16_t data_bits, int16_t parity, int16_t stop_bits) {
    if (!com_using_fossil) uart_set_format(data_bits, parity, stop_bits);
}

void com_set_fifo(int16_t level) {
    if (!com_using_fossil) uart_set_fifo(level);
}

int com_putc(uint8_t byte) {
    if (local_mode()) return 0;
    return com_using_fossil ? fossil_putc(byte) : uart_putc(byte);
}

void com_puts(const char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) com_putc(static_cast<uint8_t>(*text));
}

int com_getc() {
    if (local_mode()) return 0;
    return com_using_fossil ? fossil_getc() : uart_getc();
}

int com_char_waiting() {
    if (local_mode()) return 0;
    return com_using_fossil ? fossil_char_waiting() : uart_char_waiting();
}

int com_carrier() {
    if (local_mode()) return 1;
    return com_using_fossil ? fossil_carrier() : uart_carrier();
}

void com_reset() {
    com_port = ComPort{};
    com_using_fossil = false;
}
