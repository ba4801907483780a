// Caller lines from their option forms: "stdio", "fd:N", "tcp:HOST:PORT",
// "unix:PATH", or the path of a serial device or pty.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/options.h"
#include "pc/host/services.h"

namespace host {

// Nothing is opened until the program opens the port. `label` ("COM2",
// "FOSSIL") names the line when it cannot be opened.
std::unique_ptr<pc::Line> make_line(std::string label, const LineForm& form);
std::unique_ptr<pc::Line> make_line(std::string label, std::string_view form);

}  // namespace host
