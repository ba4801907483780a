// Sysop chat, started by F10 from inside a keystroke wait: the screen as it
// was is kept, and the chat that suits the caller's terminal runs.
#include "door/terminal/chat.h"

#include "door/call/call_context.h"
#include "door/console/console.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"

bool chat_active = false;
ChatEntry chat_entry;

void sysop_chat() {
    chat_active = true;
    chat_entry.column = con_cursor_column();
    chat_entry.row = con_cursor_row();
    chat_entry.fg = local_fg;
    chat_entry.bg = local_bg;
    con_save(1, 1, 25, 80, chat_entry.screen.data());
    if (call_context.ansi_enabled != 0) {
        split_screen_chat();
    } else {
        line_chat();
    }
}

int chat_local_key() {
    status_line_draw();
    if (call_context.baud != 0 && com_carrier() == 0) pc::dos_exit(0);
    return hot_key_dispatch();
}

int chat_caller_key() {
    status_line_draw();
    if (com_carrier() == 0) pc::dos_exit(0);
    return com_getc();
}
