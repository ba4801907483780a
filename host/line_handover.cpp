#include "host/line_handover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/line.h"

namespace host {
namespace {

bool socket_pipe_or_terminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(fd) == 1);
}

}  // namespace

pc::LineHandoff make_line_handover(const Options& options, std::unique_ptr<pc::Line>& line) {
    const bool fossil_given = options.fossil.has_value();
    const std::array<bool, 4> com_given = options.com_given;
    return [fossil_given, com_given, &line](uint8_t comm_type, uint16_t handle, uint16_t port) {
        using S = pc::LineHandoffStatus;
        if (fossil_given || com_given[port] || pc::host_services().fossil != nullptr) return S::already_bound;
        if (!socket_pipe_or_terminal(handle)) return S::not_open;
        LineForm form = parse_line_form("fd:" + std::to_string(handle));
        form.telnet = comm_type == 2;
        if (form.telnet) form.text += ",telnet";
        line = make_line("FOSSIL", form);
        // The machine loads its FOSSIL driver for the record's line.
        pc::host_services().fossil = line.get();
        return S::ok;
    };
}

}  // namespace host
