#include "tests/support/door_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/loopback.h"
#include "tests/support/real_time.h"

namespace test {
namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void set_cloexec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

enum class Got { some, nothing_now, end };

Got read_some(int fd, std::string& into) {
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return Got::some;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Got::nothing_now;
    return Got::end;
}

}  // namespace

const std::vector<LineFormInfo>& all_line_forms() {
    static const std::vector<LineFormInfo> forms = {
        {LineForm::uart_pty, "com2=pty"},         {LineForm::uart_socket, "com2=fd"},
        {LineForm::uart_stdio, "com2=stdio"},     {LineForm::fossil_pty, "fossil=pty"},
        {LineForm::fossil_socket, "fossil=fd"},   {LineForm::fossil_stdio, "fossil=stdio"},
        {LineForm::fossil_unix, "fossil=unix"},   {LineForm::fossil_tcp, "fossil=tcp"},
    };
    return forms;
}

bool is_fossil(LineForm form) {
    return form != LineForm::uart_pty && form != LineForm::uart_socket && form != LineForm::uart_stdio;
}

DoorOnLine::~DoorOnLine() {
    if (pid_ > 0 && exit_code_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    hang_up();
    close_fd(listen_fd_);
    close_fd(err_fd_);
    if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

bool DoorOnLine::start(const std::string& binary, const std::string& dir, LineForm form,
                       const std::vector<std::string>& args, int stdout_pipe_size) {
    const char* option = is_fossil(form) ? "--fossil=" : "--com2=";
    std::string line;
    int child_in = -1, child_out = -1, child_fd3 = -1;
    switch (form) {
    case LineForm::uart_pty:
    case LineForm::fossil_pty: {
        char name[256] = {};
        if (::openpty(&read_fd_, &keep_fd_, name, nullptr, nullptr) != 0) return false;
        set_cloexec(read_fd_);
        set_cloexec(keep_fd_);
        write_fd_ = read_fd_;
        line = name;
        break;
    }
    case LineForm::uart_socket:
    case LineForm::fossil_socket: {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        read_fd_ = write_fd_ = pair[0];
        child_fd3 = pair[1];
        line = "fd:3";
        break;
    }
    case LineForm::uart_stdio:
    case LineForm::fossil_stdio: {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
        child_in = in[0];
        write_fd_ = in[1];
        read_fd_ = out[0];
        child_out = out[1];
        if (stdout_pipe_size > 0) {
            ::fcntl(child_out, F_SETPIPE_SZ, stdout_pipe_size);
            ::fcntl(child_out, F_SETFL, O_NONBLOCK);
            const std::string filler(4096, '.');
            while (::write(child_out, filler.data(), filler.size()) > 0) {
            }
            ::fcntl(child_out, F_SETFL, 0);
            reading_ = false;
        }
        line = "stdio";
        break;
    }
    case LineForm::fossil_unix: {
        socket_path_ = dir + "/caller.sock";
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket_path_.c_str(), sizeof addr.sun_path - 1);
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, 1) != 0) {
            return false;
        }
        line = "unix:" + socket_path_;
        break;
    }
    case LineForm::fossil_tcp: {
        const Loopback tcp = listen_on_loopback();
        listen_fd_ = tcp.fd;
        if (listen_fd_ < 0) return false;
        line = "tcp:127.0.0.1:" + std::to_string(tcp.port);
        break;
    }
    }

    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return false;
    std::vector<std::string> argv = {binary, option + line, "--console=none"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        ::setsid();
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(child_in >= 0 ? child_in : null_fd, 0);
        ::dup2(child_out >= 0 ? child_out : null_fd, 1);
        ::dup2(err[1], 2);
        if (child_fd3 >= 0) ::dup2(child_fd3, 3);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    close_fd(err[1]);
    err_fd_ = err[0];
    ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    close_fd(child_in);
    close_fd(child_out);
    close_fd(child_fd3);
    if (listen_fd_ >= 0) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return false;
        read_fd_ = write_fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        close_fd(listen_fd_);
        if (read_fd_ < 0) return false;
    }
    ::fcntl(read_fd_, F_SETFL, O_NONBLOCK);
    return true;
}

void DoorOnLine::send(std::string_view bytes) {
    while (!bytes.empty() && write_fd_ >= 0) {
        pollfd p{write_fd_, POLLOUT, 0};
        if (::poll(&p, 1, 1000) != 1) return;
        const ssize_t n = ::write(write_fd_, bytes.data(), bytes.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void DoorOnLine::drain_errors() {
    while (err_fd_ >= 0 && read_some(err_fd_, errors_) == Got::some) {
    }
}

bool DoorOnLine::pump(int timeout_ms) {
    drain_errors();
    if (read_fd_ < 0 || !reading_) {
        if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
        return read_fd_ >= 0;
    }
    pollfd p{read_fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return true;
    return read_some(read_fd_, received_) != Got::end;
}

bool DoorOnLine::wait_for(std::string_view text, int timeout_ms) {
    const int64_t deadline = ms_now() + timeout_ms;
    while (received_.find(text) == std::string::npos) {
        if (ms_now() > deadline) return false;
        pump(10);
    }
    return true;
}

void DoorOnLine::hang_up() {
    if (read_fd_ != write_fd_) close_fd(write_fd_);
    write_fd_ = -1;
    close_fd(read_fd_);
    close_fd(keep_fd_);
}

void DoorOnLine::reset() {
    if (read_fd_ >= 0) {
        const linger abort{1, 0};
        ::setsockopt(read_fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    hang_up();
}

void DoorOnLine::close_input() {
    if (write_fd_ < 0) return;
    if (write_fd_ != read_fd_) {
        close_fd(write_fd_);
    } else {
        ::shutdown(write_fd_, SHUT_WR);
        write_fd_ = -1;
    }
}

void DoorOnLine::signal(int sig) {
    if (pid_ > 0 && exit_code_ < 0) ::kill(pid_, sig);
}

int DoorOnLine::wait_exit(int timeout_ms) {
    if (exit_code_ >= 0) return exit_code_;
    const int64_t deadline = ms_now() + timeout_ms;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            ended_ms_ = ms_now();
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (err_fd_ >= 0) {
                ::fcntl(err_fd_, F_SETFL, 0);
                while (read_some(err_fd_, errors_) == Got::some) {
                }
                close_fd(err_fd_);
            }
            return exit_code_;
        }
        if (ms_now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            exit_code_ = -1;
            pid_ = -1;
            return -1;
        }
        pump(5);
    }
}

}  // namespace test
