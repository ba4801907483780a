#include "host/run.h"
#include "setup/app/setup.h"

int main(int argc, char** argv) {
    return host::run_program(argc, argv, {"mqsetup", ""}, [](int, char**) -> int { setup_start(); });
}
