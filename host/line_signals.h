// SIGHUP and SIGTERM end the call as a hang-up would: the lines see the
// carrier drop and the program ends through its own exit path.
#pragma once

namespace host {

// Installs the handlers (once). A second SIGTERM ends the process at once,
// for a program that does not notice the first.
void install_hangup_signals();
// How many hang-up signals arrived so far; a line notes the count when it
// opens and is hung up once it grows.
unsigned hangup_signal_count();

}  // namespace host
