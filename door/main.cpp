#include "door/board/board.h"
#include "host/run.h"

int main(int argc, char** argv) {
    return host::run_program(argc, argv, {"marquel2", "CONFIG-FILE [LOCAL | IRQ]"}, door_main);
}
