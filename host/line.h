// Caller lines from their option forms: "stdio", "fd:N", "tcp:HOST:PORT",
// "unix:PATH", or the path of a serial device or pty.
#pragma once

#include <memory>
#include <string>

#include "host/options.h"
#include "pc/host/boot.h"
#include "pc/host/services.h"

namespace host {

// Nothing is opened until the program opens the port. `label` ("COM2",
// "FOSSIL") names the line when it cannot be opened.
std::unique_ptr<pc::Line> make_line(std::string label, std::string form);

// The machine's serial side from the options: the UART model, a line for
// each COM port and, with --fossil, the FOSSIL driver's line. The lines
// live until the program ends.
void configure_lines(const Options& options, pc::MachineConfig& config, pc::HostServices& services);

}  // namespace host
