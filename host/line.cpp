#include "host/line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "host/line_stream.h"

namespace host {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool usable_fd(int fd, std::string& reason) {
    if (::fcntl(fd, F_GETFL) < 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool open_stdio(Endpoint& ep, std::string& reason) {
    if (!usable_fd(0, reason) || !usable_fd(1, reason)) return false;
    ep = Endpoint{0, 1, false};
    return true;
}

bool open_inherited(std::string_view number, Endpoint& ep, std::string& reason) {
    int fd = -1;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || fd < 0) {
        reason = "not a descriptor number";
        return false;
    }
    if (!usable_fd(fd, reason)) return false;
    ep = Endpoint{fd, fd, false};
    return true;
}

bool open_tcp(std::string_view where, Endpoint& ep, std::string& reason) {
    const std::size_t colon = where.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == where.size()) {
        reason = "expected tcp:HOST:PORT";
        return false;
    }
    std::string host(where.substr(0, colon));
    const std::string port(where.substr(colon + 1));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        reason = ::gai_strerror(rc);
        return false;
    }
    int fd = -1;
    int error = ECONNREFUSED;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        error = errno;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        reason = std::strerror(error);
        return false;
    }
    // The line gathers its output itself; the kernel must not hold it back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ep = Endpoint{fd, fd, true};
    return true;
}

bool open_unix(std::string_view path, Endpoint& ep, std::string& reason) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        reason = std::strerror(path.empty() ? ENOENT : ENAMETOOLONG);
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        reason = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ep = Endpoint{fd, fd, true};
    return true;
}

bool open_path(const std::string& path, Endpoint& ep, std::string& reason) {
    // Non-blocking: a blocking open of a modem device waits for carrier.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ep = Endpoint{fd, fd, true};
    return true;
}

}  // namespace

std::unique_ptr<pc::Line> make_line(std::string label, std::string form) {
    EndpointOpener opener;
    const std::string_view s = form;
    if (s == "stdio") {
        opener = open_stdio;
    } else if (starts_with(s, "fd:")) {
        opener = [n = std::string(s.substr(3))](Endpoint& ep, std::string& reason) {
            return open_inherited(n, ep, reason);
        };
    } else if (starts_with(s, "tcp:")) {
        opener = [w = std::string(s.substr(4))](Endpoint& ep, std::string& reason) {
            return open_tcp(w, ep, reason);
        };
    } else if (starts_with(s, "unix:")) {
        opener = [p = std::string(s.substr(5))](Endpoint& ep, std::string& reason) {
            return open_unix(p, ep, reason);
        };
    } else {
        opener = [form](Endpoint& ep, std::string& reason) { return open_path(form, ep, reason); };
    }
    return std::make_unique<StreamLine>(std::move(label), std::move(form), std::move(opener));
}

void configure_lines(const Options& options, pc::MachineConfig& config, pc::HostServices& services) {
    static std::array<std::unique_ptr<pc::Line>, 4> com_lines;
    static std::unique_ptr<pc::Line> fossil_line;
    for (std::size_t i = 0; i < com_lines.size(); ++i) {
        com_lines[i] = make_line("COM" + std::to_string(i + 1), options.com[i]);
        services.com[i] = com_lines[i].get();
    }
    if (!options.fossil.empty()) {
        fossil_line = make_line("FOSSIL", options.fossil);
        services.fossil = fossil_line.get();
    }
    config.com_irqs = options.com_irq;
    config.uart = options.uart == "8250"    ? pc::UartModel::i8250
                  : options.uart == "16450" ? pc::UartModel::i16450
                                            : pc::UartModel::i16550;
}

}  // namespace host
