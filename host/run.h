// A program's main hands its command line here: the machine options are
// taken, the virtual PC is brought up bound to the host, and the program's
// entry runs with the rest of the arguments (argv[0] kept).
#pragma once

namespace host {

using ProgramEntry = int (*)(int argc, char** argv);

// Returns the process exit code (programs usually end through dos_exit).
int run_program(int argc, char** argv, ProgramEntry entry);

}  // namespace host
