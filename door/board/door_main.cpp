#include "door/board/board.h"

int door_main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 0;
}
