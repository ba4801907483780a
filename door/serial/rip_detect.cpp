// The RIPscrip probe and the timed wait for a received byte it rests on.
#include "door/call/call_context.h"
#include "door/serial/serial.h"
#include "pc/bios_time.h"
#include "pc/dos.h"

int com_wait_char(int16_t seconds) {
    const uint32_t start = pc::bios_ticks();
    for (;;) {
        if (!com_carrier()) pc::dos_exit(0);
        if (com_char_waiting()) return com_getc();
        const uint32_t now = pc::bios_ticks();
        const uint32_t ticks = now >= start ? now - start : now + pc::ticks_per_day - start;
        if (static_cast<double>(ticks) / 18.2 >= seconds) return -1;
    }
}

int detect_rip() {
    if (call_context.baud == 0) return 0;
    // What the caller typed before the query is no answer to it.
    while (com_carrier() && com_char_waiting()) com_getc();
    com_putc(0x1B);
    com_putc('[');
    com_putc('!');
    // A terminal that only prints the query wipes it out again.
    for (int i = 0; i < 3; ++i) {
        com_putc(0x08);
        com_putc(' ');
        com_putc(0x08);
    }
    const int16_t answer_time = call_context.baud >= 2400 ? 3 : 6;
    if (com_wait_char(answer_time) != 'R') return 0;
    while (com_carrier()) {
        if (com_wait_char(1) == -1) break;
    }
    return 1;
}
