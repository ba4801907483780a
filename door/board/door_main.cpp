// The door's entry: the start-up steps in their order.
#include "door/board/board.h"
#include "door/call/call_context.h"
#include "pc/dos.h"

int door_main(int argc, char** argv) {
    set_text(call_context.door_title, "Marquel/2 Version 1.1");
    const CallConfig call = read_call_config(argc, argv);
    if (!call.local) read_drop_file(call.bbs_type);
    read_board_config(argv[1]);
    board_load();
    pc::dos_exit(0);
}
