// The door's entry: the start-up steps in their order.
#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/text_helpers.h"
#include "door/serial/serial.h"
#include "pc/dos.h"

int door_main(int argc, char** argv) {
    set_text(call_context.door_title, "Marquel/2 Version 1.1");
    call_start(argc, argv);
    // A terminal that answers the RIPscrip query takes ANSI colour too.
    if (call_context.ansi_enabled == 0 && detect_rip() == 1) call_context.ansi_enabled = 1;
    read_board_config(argv[1]);
    load_colors();
    check_lockout();
    board_show();
    pc::dos_exit(0);
}
