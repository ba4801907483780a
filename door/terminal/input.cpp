// Every keystroke the door reads: the local keyboard first, then the
// caller's line. The call's limits (carrier, inactivity, time left) are
// enforced only here, while the door waits, so output is never cut off.
#include <cstdint>

#include "door/call/call_context.h"
#include "door/console/console.h"
#include "door/multitask/multitask.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"

namespace {

constexpr int32_t period_seconds = 60;
constexpr int periods_allowed = 3;
constexpr int32_t seconds_per_day = 86400;

struct Wait {
    int32_t reference = 0;  // start of the current inactivity period
    int periods = 0;        // periods of more than 60 s without a key
};

[[noreturn]] void end_with_message(const char* message) {
    term_set_color(14, 0);
    term_printf("%s", message);
    pc::delay(1000);
    pc::dos_exit(0);
}

void idle_pass(Wait& wait) {
    int32_t now = seconds_since_midnight();
    if (now < wait.reference) now += seconds_per_day;
    if (now - wait.reference > period_seconds) {
        status_line_draw();
        wait.reference = seconds_since_midnight();
        if (++wait.periods >= periods_allowed) end_with_message("\nKeyboard input time has expired!\n");
    }
    if (time_left_minutes() < 1) end_with_message("\nSorry, your time has expired!\n");
    mt_give_slice();
}

bool remote() { return call_context.baud != 0; }

}  // namespace

int term_getch() {
    for (;;) {
        Wait wait;
        wait.reference = seconds_since_midnight();
        status_line_draw();
        if (remote() && !com_carrier()) pc::dos_exit(0);
        // A hot key was carried out when the dispatch gives 0: the wait,
        // and with it the inactivity count, starts afresh.
        int key = 0;
        for (;;) {
            if (con_key_waiting()) {
                key = hot_key_dispatch();
                break;
            }
            if (remote()) {
                if (com_char_waiting()) return com_getc();
                if (!com_carrier()) pc::dos_exit(0);
            }
            idle_pass(wait);
        }
        if (key != 0) return key;
    }
}

char* term_gets(char* buffer, int size) {
    buffer[0] = '\0';
    int length = 0;
    for (;;) {
        const int k = term_getch();
        if (k == 8) {
            if (length > 0) {
                buffer[--length] = '\0';
                term_printf("\b \b");
            }
        } else if (k == 13) {
            term_putc(0x0A);
            return buffer;
        } else if (length < size - 1) {
            append_char(buffer, k & 0xFF);
            ++length;
            term_putc(k);
        }
    }
}

char* append_char(char* s, int k) {
    char* end = s;
    while (*end != '\0') ++end;
    end[0] = static_cast<char>(k);
    end[1] = '\0';
    return s;
}
