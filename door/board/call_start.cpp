// Bringing a call up and taking it down again.
#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/local_keyboard.h"
#include "door/call/text_helpers.h"
#include "door/console/console.h"
#include "door/multitask/multitask.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"
#include "pc/line_handoff.h"

namespace {

void clear_local_screen() {
    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_cursor_move(1, 1);
}

// Start-up errors (exit code 1) when nobody could use the call: the drop
// file made it local (before the port is opened), or the port it names
// could not be opened (after com_open, which leaves such a port alone).
void refuse_local_call_without_sysop() {
    if (call_context.baud != 0 || sysop_keyboard_present()) return;
    pc::dos_printf("\xFE ERROR: The drop file makes this a local call, but there is no sysop keyboard!\a\a\n");
    pc::dos_exit(1);
}

void refuse_unopened_port_without_sysop() {
    if (call_context.baud == 0 || com_port.is_open || sysop_keyboard_present()) return;
    pc::dos_printf("\xFE ERROR: The drop file names COM%d, which the door cannot use, and there is no sysop "
                   "keyboard!\a\a\n",
                   call_context.port);
    pc::dos_exit(1);
}

// A DOOR32.SYS BBS leaves the caller's connection open in the door's
// process; the machine is told which one it is before anything opens a port.
// A port the command line bound stays as it is, and a machine that binds no
// lines serves the port as it would anyway.
void hand_over_line() {
    const CallContext& c = call_context;
    if (c.port == 0 || (c.comm_type != 1 && c.comm_type != 2) || c.comm_handle == 0) return;
    const bool fits = c.comm_handle > 0 && c.comm_handle <= 0xFFFF;
    const auto status = static_cast<pc::LineHandoffStatus>(
        fits ? com_hand_over(c.comm_type, static_cast<uint16_t>(c.comm_handle), c.port)
             : static_cast<uint16_t>(pc::LineHandoffStatus::not_open));
    if (status == pc::LineHandoffStatus::not_open) {
        pc::dos_printf("\xFE ERROR: Handle %ld is not an open socket, pipe or terminal!\a\a\n",
                       static_cast<long>(c.comm_handle));
        pc::dos_exit(1);
    }
}

}  // namespace

void call_start(int argc, char** argv) {
    call_setup.argc = argc;
    call_setup.argv = argv;
    mt_detect();
    con_init();
    const CallConfig config = read_call_config(argc, argv);
    if (!config.local) {
        read_drop_file(config.bbs_type);
        refuse_local_call_without_sysop();
        hand_over_line();
    }
    com_detect_fossil();
    if (!com_using_fossil && argc >= 3) {
        const int32_t irq = decimal_value(argv[2]);
        if (irq < 0 || irq > 15) {
            pc::dos_printf("\xFE ERROR: Invalid Nonstandard IRQ!\a\a\n");
            pc::dos_exit(1);
        }
        call_context.irq = static_cast<int16_t>(irq);
    }
    com_open(call_context.port);
    if (!config.local) refuse_unopened_port_without_sysop();
    com_set_port(call_context.locked_baud != 0 ? call_context.locked_baud : call_context.baud, 8, 0, 1);
    pc::dos_atexit(call_end);
    const pc::DosTime now = pc::dos_get_time();
    call_context.logon_hour = static_cast<int16_t>(now.hour);
    call_context.logon_minute = static_cast<int16_t>(now.minute);
    call_context.logon_second = static_cast<int16_t>(now.second);
    clear_local_screen();
    status_line_draw();
}

void call_end() {
    term_set_color(7, 0);
    pc::delay(1000);
    com_close();
    clear_local_screen();
}
