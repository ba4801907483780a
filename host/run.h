// A program's main hands its command line here: the machine options are
// taken, the virtual PC is brought up bound to the host, and the program's
// entry runs with the rest of the arguments (argv[0] kept).
#pragma once

namespace host {

using ProgramEntry = int (*)(int argc, char** argv);

// What --help and --version say of a program.
struct ProgramInfo {
    const char* name;       // "marquel2"
    const char* arguments;  // its own arguments in the usage line ("" for none)
};

// Returns the process exit code (programs usually end through dos_exit).
int run_program(int argc, char** argv, const ProgramInfo& info, ProgramEntry entry);

}  // namespace host
