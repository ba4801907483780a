// Machine options: they precede the program's own arguments and begin with
// "--". Everything from the first argument that does not is the program's.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/multitasker.h"
#include "pc/uart.h"
#include "pc/video.h"

namespace host {

struct DriveMap {
    int drive = 0;       // 0 = A:
    std::string root;    // host directory
};

// --console: the sysop's screen and keyboard.
enum class ConsoleKind {
    automatic,  // the terminal on stdin/stdout, or none when a line is on stdio
    tty,        // the terminal on stdin/stdout, and an error when there is none
    none,       // no screen or keyboard; text output on stderr
    device,     // the terminal device `ConsoleChoice::device`
};

struct ConsoleChoice {
    ConsoleKind kind = ConsoleKind::automatic;
    std::string device;
    bool operator==(const ConsoleChoice&) const = default;
};

// A caller line (--comN, --fossil), as its form names it.
enum class LineKind {
    stdio,        // "stdio": standard input and output
    descriptor,   // "fd:N": an inherited descriptor
    tcp,          // "tcp:HOST:PORT": a socket the BBS listens on
    unix_socket,  // "unix:PATH"
    device,       // a serial device or pty path
};

struct LineForm {
    LineKind kind = LineKind::device;
    std::string text;  // the form as written, for reports
    std::string path;  // device and unix_socket
    std::string host;  // tcp; empty when the form has no HOST:PORT
    std::string port;  // tcp
    int fd = -1;       // descriptor; -1 when N is no descriptor number
    bool telnet = false;  // ,telnet: the door speaks telnet with the caller
    bool utf8 = false;    // ,utf8: the caller's terminal speaks UTF-8
    bool operator==(const LineForm&) const = default;
};

// The form of a LINE without flags. Never fails: a form that names nothing
// usable is reported when the program opens the port, as a line that
// cannot be opened.
LineForm parse_line_form(std::string_view text);
// A LINE with its flags (BASE[,telnet][,utf8]); false with a message for
// the user in `error` when a flag is unknown, empty or repeated.
bool parse_line(std::string_view text, LineForm& form, std::string& error);

struct Options {
    std::vector<DriveMap> drives;  // --drive=X:PATH; unmapped drives are "/"
    ConsoleChoice console;
    pc::Adapter adapter = pc::Adapter::vga;
    pc::UartModel uart = pc::UartModel::i16550;
    pc::HostIdentity mt_host = pc::HostIdentity::windows;  // --host
    std::string shell = "/bin/sh";  // --shell=PATH
    std::array<LineForm, 4> com{parse_line_form("/dev/ttyS0"), parse_line_form("/dev/ttyS1"),
                                parse_line_form("/dev/ttyS2"), parse_line_form("/dev/ttyS3")};
    std::array<bool, 4> com_given{};  // --comN named the line (not the default device)
    std::array<int, 4> com_irq{4, 3, 4, 3};  // --comN-irq: the interrupt line each port is wired to
    std::optional<LineForm> fossil;          // --fossil=LINE; none: no FOSSIL driver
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
