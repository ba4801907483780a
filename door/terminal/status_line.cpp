// The sysop's status bar on rows 24-25, which the caller never sees, and the
// call's minutes on and left. The bar is written straight into video memory
// and rebuilt completely on every draw.
#include <cstdio>
#include <cstring>

#include "door/call/call_context.h"
#include "door/console/console.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"

bool help_line_shown = false;
char status_buffer[status_buffer_size];

namespace {

constexpr int bar_attr = 0x70;
constexpr int seconds_per_day = 86400;

// Writes `text` at (row, column), kept to columns 1-80 of that row so that a
// long name or title can neither run into the next row nor off the screen.
void put_field(int row, int column, const char* text) {
    int length = static_cast<int>(std::strlen(text));
    if (column < 1) {
        const int skip = 1 - column;
        if (skip >= length) return;
        text += skip;
        length -= skip;
        column = 1;
    }
    const int room = 80 - column + 1;
    if (room <= 0) return;
    if (length > room) {
        char cut[81];
        std::memcpy(cut, text, static_cast<std::size_t>(room));
        cut[room] = '\0';
        con_write_string(row, column, cut);
    } else {
        con_write_string(row, column, text);
    }
}

// The field in status_buffer, centred on `centre` (length / 2 to the left).
void put_centred(int row, int centre) {
    const int length = static_cast<int>(std::strlen(status_buffer));
    put_field(row, centre - length / 2, status_buffer);
}

void draw_caller_data() {
    put_field(24, 2, call_context.user_name);
    std::snprintf(status_buffer, sizeof status_buffer, "%s", call_context.door_title);
    put_centred(24, 40);
    std::snprintf(status_buffer, sizeof status_buffer, "Time On  : %3d", time_on_minutes());
    put_field(24, 66, status_buffer);

    std::snprintf(status_buffer, sizeof status_buffer, "Security Level: %d", call_context.security);
    put_field(25, 2, status_buffer);
    put_field(25, 33, "[HOME] For Help");
    if (call_context.baud != 0) {
        std::snprintf(status_buffer, sizeof status_buffer, "(%ld%s)", static_cast<long>(call_context.baud),
                      com_using_fossil ? "F" : "");
    } else {
        std::snprintf(status_buffer, sizeof status_buffer, "(LOCAL)");
    }
    put_centred(25, 55);
    std::snprintf(status_buffer, sizeof status_buffer, "Time Left: %3d", call_context.time_limit - time_on_minutes());
    put_field(25, 66, status_buffer);
}

void draw_help() {
    put_field(24, 2, "[F6] Take 5 Minutes");
    put_field(24, 30, "[ALT]+[D] Drop To DOS");
    put_field(24, 65, "[F9] Quit Door");
    put_field(25, 2, "[F7] Give 5 Minutes");
    put_field(25, 30, "[F10] Chat Mode");
}

}  // namespace

void status_line_draw() {
    con_cursor_off();
    const int column = con_cursor_column();
    const int row = con_cursor_row();
    con_fill(24, 1, 25, 80, ' ', bar_attr);
    if (help_line_shown) {
        draw_help();
    } else {
        draw_caller_data();
    }
    con_cursor_move(row, column);
    con_cursor_on();
}

int32_t seconds_since_midnight() {
    const pc::DosTime t = pc::dos_get_time();
    return static_cast<int32_t>(t.hour) * 3600 + t.minute * 60 + t.second;
}

int16_t time_on_minutes() {
    const int32_t start = static_cast<int32_t>(call_context.logon_hour) * 3600 + call_context.logon_minute * 60 +
                          call_context.logon_second;
    int32_t now = seconds_since_midnight();
    if (now < start) now += seconds_per_day;
    return static_cast<int16_t>((now - start) / 60);
}

int16_t time_left_minutes() { return static_cast<int16_t>(call_context.time_limit - time_on_minutes()); }
