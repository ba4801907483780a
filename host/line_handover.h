// The host's side of the line hand-over (pc/line_handoff.h): a DOOR32.SYS
// BBS leaves the caller's socket (or serial line) open in the process and
// the program names its descriptor. The host serves it with the machine's
// FOSSIL driver: the path that costs least, and the one a Linux BBS's door
// set-up uses anyway.
#pragma once

#include <memory>

#include "host/options.h"
#include "pc/host/services.h"

namespace host {

// Answers `already_bound` when the command line bound the port (`--comN`)
// or loaded a FOSSIL (`--fossil`), and `not_open` for a descriptor that is
// no open socket, pipe or terminal. Otherwise the descriptor becomes the
// record's FOSSIL line, held in `line`: a telnet connection (comm type 2)
// as fd:N,telnet, a serial line (comm type 1) as fd:N.
pc::LineHandoff make_line_handover(const Options& options, std::unique_ptr<pc::Line>& line);

}  // namespace host
