#include "host/command_interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace host {
namespace {

// Signals whose disposition the child must not inherit from the program
// (ignored ones survive exec).
constexpr int reset_signals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU,
                                 SIGHUP, SIGTERM, SIGWINCH, SIGCHLD, SIGALRM};

// Makes `pgrp` the terminal's foreground process group. A background
// process is stopped by SIGTTOU for this unless it holds the signal off.
void set_foreground(int fd, pid_t pgrp) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    ::tcsetpgrp(fd, pgrp);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Closes every descriptor from `first` on except `keep`.
void close_descriptors_except(int first, int keep) {
    auto close_range_of = [](int from, unsigned to) {
        if (from < 0 || static_cast<unsigned>(from) > to) return;
#ifdef SYS_close_range
        if (::syscall(SYS_close_range, static_cast<unsigned>(from), to, 0) == 0) return;
#endif
        long max = ::sysconf(_SC_OPEN_MAX);
        if (max < 0 || max > 65536) max = 65536;
        for (long fd = from; fd < max && static_cast<unsigned long>(fd) <= to; ++fd) ::close(static_cast<int>(fd));
    };
    if (keep >= first) {
        if (keep > first) close_range_of(first, static_cast<unsigned>(keep - 1));
        close_range_of(keep + 1, ~0U);
    } else {
        close_range_of(first, ~0U);
    }
}

// Runs in the child. A failed exec is reported through `report` (closed
// on exec) as its errno.
[[noreturn]] void exec_child(const std::string& shell, const std::string& command, const CommandTerminal& t,
                             bool foreground, int report) {
    // Kept clear of the three descriptors the terminal is put on.
    if (report < 3) report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
    auto fail = [&report] {
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
        ::_exit(127);
    };
    ::setpgid(0, 0);
    if (foreground) set_foreground(t.out_fd, ::getpid());
    for (const int sig : reset_signals) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(t.in_fd, 0) < 0 || ::dup2(t.out_fd, 1) < 0 || ::dup2(t.out_fd, 2) < 0) fail();
    // dup2 onto itself keeps close-on-exec; these three must stay open.
    for (int fd = 0; fd <= 2; ++fd) ::fcntl(fd, F_SETFD, 0);
    close_descriptors_except(3, report);
    const std::size_t slash = shell.rfind('/');
    const std::string name = slash == std::string::npos ? shell : shell.substr(slash + 1);
    if (command.empty()) {
        ::execl(shell.c_str(), name.c_str(), static_cast<char*>(nullptr));
    } else {
        ::execl(shell.c_str(), name.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
    }
    fail();
    ::_exit(127);
}

}  // namespace

ShellCommandHost::ShellCommandHost(std::string shell, CommandTerminal terminal)
    : shell_(std::move(shell)), terminal_(std::move(terminal)) {}

bool ShellCommandHost::available() {
    if (terminal_.in_fd < 0 || terminal_.out_fd < 0 || shell_.empty()) return false;
    struct stat st {};
    return ::stat(shell_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(shell_.c_str(), X_OK) == 0;
}

int ShellCommandHost::run(std::string_view command) {
    if (!available()) return -1;
    const std::string text(command);
    if (terminal_.release) terminal_.release();
    // Keys that interrupt the interpreter must not end the program too.
    struct sigaction ignore {}, old_int {}, old_quit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int);
    ::sigaction(SIGQUIT, &ignore, &old_quit);

    const bool foreground = ::isatty(terminal_.out_fd) && ::tcgetpgrp(terminal_.out_fd) == ::getpgrp();
    int result = -1;
    int report[2] = {-1, -1};
    const pid_t pid = ::pipe2(report, O_CLOEXEC) == 0 ? ::fork() : -1;
    if (pid == 0) {
        ::close(report[0]);
        exec_child(shell_, text, terminal_, foreground, report[1]);
    }
    if (report[1] >= 0) ::close(report[1]);
    if (pid > 0) {
        ::setpgid(pid, pid);  // also here: whichever side runs first
        if (foreground) set_foreground(terminal_.out_fd, pid);
        int status = 0;
        pid_t done = -1;
        while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (foreground) set_foreground(terminal_.out_fd, ::getpgrp());
        int exec_error = 0;
        ssize_t n = 0;
        while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
        }
        if (done == pid && n == 0) {
            if (WIFEXITED(status)) {
                result = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                result = (128 + WTERMSIG(status)) & 0xFF;
            }
        }
    }

    if (report[0] >= 0) ::close(report[0]);
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    if (terminal_.retake) terminal_.retake();
    return result;
}

}  // namespace host
