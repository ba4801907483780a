// The terminal's state as a fresh run has it, for tests that run many calls
// in one process.
#include "door/terminal/terminal.h"

void terminal_reset() {
    local_ansi_reset();
    help_line_shown = false;
    chat_active = false;
}
