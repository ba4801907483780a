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

#include "host/line_filter.h"
#include "host/line_stream.h"

namespace host {
namespace {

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

bool open_inherited(int fd, Endpoint& ep, std::string& reason) {
    if (fd < 0) {
        reason = "not a descriptor number";
        return false;
    }
    if (!usable_fd(fd, reason)) return false;
    ep = Endpoint{fd, fd, false};
    return true;
}

bool open_tcp(const std::string& host, const std::string& port, Endpoint& ep, std::string& reason) {
    if (host.empty()) {
        reason = "expected tcp:HOST:PORT";
        return false;
    }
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

std::unique_ptr<pc::Line> make_line(std::string label, const LineForm& form) {
    EndpointOpener opener;
    switch (form.kind) {
    case LineKind::stdio:
        opener = open_stdio;
        break;
    case LineKind::descriptor:
        opener = [fd = form.fd](Endpoint& ep, std::string& reason) { return open_inherited(fd, ep, reason); };
        break;
    case LineKind::tcp:
        opener = [host = form.host, port = form.port](Endpoint& ep, std::string& reason) {
            return open_tcp(host, port, ep, reason);
        };
        break;
    case LineKind::unix_socket:
        opener = [path = form.path](Endpoint& ep, std::string& reason) { return open_unix(path, ep, reason); };
        break;
    case LineKind::device:
        opener = [path = form.path](Endpoint& ep, std::string& reason) { return open_path(path, ep, reason); };
        break;
    }
    auto filter = form.telnet || form.utf8 ? std::make_unique<LineFilter>(form.telnet, form.utf8) : nullptr;
    return std::make_unique<StreamLine>(std::move(label), form.text, std::move(opener), std::move(filter));
}

std::unique_ptr<pc::Line> make_line(std::string label, std::string_view text) {
    LineForm form;
    std::string error;
    if (parse_line(text, form, error)) return make_line(std::move(label), form);
    return std::make_unique<StreamLine>(std::move(label), std::string(text),
                                        [error](Endpoint&, std::string& reason) {
                                            reason = error;
                                            return false;
                                        });
}

}  // namespace host
