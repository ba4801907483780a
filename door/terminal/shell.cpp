// Shell to DOS, started by Alt+D from inside a keystroke wait: the caller
// is told and stays on line (the port is not touched, so bytes the caller
// types wait in the receive ring), the sysop gets the command interpreter,
// and afterwards the door's drive, directory and both screens come back.
#include <array>
#include <cstdint>
#include <string>

#include "door/call/call_context.h"
#include "door/console/console.h"
#include "door/terminal/repaint.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"
#include "pc/exec.h"

namespace {

std::array<uint8_t, 80 * 25 * 2> shell_screen;

}  // namespace

void shell_to_dos() {
    const int fg = local_fg;
    const int bg = local_bg;
    const int column = con_cursor_column();
    const int row = con_cursor_row();
    con_save(1, 1, 25, 80, shell_screen.data());
    term_set_color(14, 0);
    term_printf("\nYour sysop has dropped to DOS.....\n");

    const int drive = pc::dos_get_drive();
    std::string dir;
    const bool have_dir = pc::dos_get_cur_dir(0, dir);
    // DOS keeps a directory to 63 characters, so "X:\" and it fit in 80.
    const std::string full_dir = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;

    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_cursor_move(1, 1);
    pc::dos_write("Type EXIT to return to the door.....\n");
    // Not started (not found, no memory): straight on with the repaint.
    pc::crt_spawnlp("COMMAND.COM", "");

    pc::dos_set_drive(drive);
    if (have_dir) pc::dos_change_dir(full_dir);
    con_restore(1, 1, 25, 80, shell_screen.data());
    con_cursor_move(static_cast<uint16_t>(row), static_cast<uint16_t>(column));
    term_clear_screen();
    repaint_window(shell_screen.data(), call_context.ansi_enabled != 0);
    term_set_color(fg, bg);
    term_printf(" \b");
    term_goto_xy(column, row);
}
