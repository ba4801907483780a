// Machine options: they precede the program's own arguments and begin with
// "--". Everything from the first argument that does not is the program's.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DriveMap {
    int drive = 0;       // 0 = A:
    std::string root;    // host directory
};

struct Options {
    std::vector<DriveMap> drives;  // --drive=X:PATH; unmapped drives are "/"
    // Filled by options of the devices as they are built.
    std::string console;           // --console=tty|none|PATH ("" = default)
    std::string adapter = "vga";   // --adapter=vga|cga|mda
    std::string uart = "16550";    // --uart=8250|16450|16550
    std::string mt_host;           // --host=dos|desqview|windows|os2-20.00|os2-20.10
    std::string shell = "/bin/sh"; // --shell=PATH
    std::array<std::string, 4> com{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    std::array<int, 4> com_irq{4, 3, 4, 3};  // --comN-irq: the interrupt line each port is wired to
    std::string fossil;            // --fossil=LINE ("" = no FOSSIL driver)
    bool help = false;
    bool version = false;
};

struct ParseResult {
    Options options;
    int first_program_arg = 1;  // index into argv
    std::string error;          // non-empty: a clear message for stderr
};

ParseResult parse_options(int argc, char** argv);
// The text that --help prints: the usage line with the program's own
// `arguments`, one machine option a line, then the forms of a caller line.
std::string options_help(const char* program, std::string_view arguments = "[PROGRAM ARGUMENTS]");
// The line that --version prints: the program's name and the project's version.
std::string version_text(const char* program);

}  // namespace host
