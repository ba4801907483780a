#include "host/command_interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// The terminal on the child's standard input, output and error, and no
// other descriptor of the program's but `report`, kept clear of them.
bool take_terminal_only(const CommandTerminal& t, int& report) {
    if (report < 3) report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
    if (::dup2(t.in_fd, 0) < 0 || ::dup2(t.out_fd, 1) < 0 || ::dup2(t.out_fd, 2) < 0) return false;
    // dup2 onto itself keeps close-on-exec; these three must stay open.
    for (int fd = 0; fd <= 2; ++fd) ::fcntl(fd, F_SETFD, 0);
    close_descriptors_except(3, report);
    return true;
}

// A failed exec (or set-up) is reported through `report` (closed on exec)
// as its errno.
[[noreturn]] void report_failure(int report) {
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// The interpreter itself, on descriptors 0-2 already.
[[noreturn]] void exec_interpreter(const std::string& shell, const std::string& command, int report) {
    for (const int sig : reset_signals) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const std::size_t slash = shell.rfind('/');
    const std::string name = slash == std::string::npos ? shell : shell.substr(slash + 1);
    if (command.empty()) {
        ::execl(shell.c_str(), name.c_str(), static_cast<char*>(nullptr));
    } else {
        ::execl(shell.c_str(), name.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
    }
    report_failure(report);
}

// Runs in the child when the terminal is the program's controlling
// terminal: the interpreter in a process group of its own, in the
// foreground when the program was.
[[noreturn]] void exec_in_own_group(const std::string& shell, const std::string& command, const CommandTerminal& t,
                                    bool foreground, int report) {
    ::setpgid(0, 0);
    if (foreground) set_foreground(t.out_fd, ::getpid());
    if (!take_terminal_only(t, report)) report_failure(report);
    exec_interpreter(shell, command, report);
}

// Runs in the child when the terminal is not the program's controlling
// terminal (--console=PATH): a session of its own whose controlling
// terminal it becomes where Linux allows (not when it is another session's
// already), so that the interpreter is an ordinary interactive shell with
// job control. This process leads the session, waits for the interpreter
// and gives the terminal up before it ends: a terminal other than a pty is
// hung up when its controlling process exits, and that would hang up the
// program's own descriptor on it too.
[[noreturn]] void run_in_own_session(const std::string& shell, const std::string& command, const CommandTerminal& t,
                                     int report) {
    if (!take_terminal_only(t, report)) report_failure(report);
    ::setsid();
    const bool controlling = ::ioctl(0, TIOCSCTTY, 0) == 0;
    // The interpreter's keys and the terminal's hang-up are the
    // interpreter's business; this process only waits.
    for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
    ::signal(SIGCHLD, SIG_DFL);
    const pid_t pid = ::fork();
    if (pid < 0) report_failure(report);
    if (pid == 0) exec_interpreter(shell, command, report);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (controlling) ::ioctl(0, TIOCNOTTY);
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    ::_exit(WIFSIGNALED(status) ? (128 + WTERMSIG(status)) & 0xFF : 127);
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

    // A terminal that is not the program's controlling terminal answers
    // tcgetpgrp with ENOTTY.
    const bool terminal = ::isatty(terminal_.out_fd) != 0;
    const pid_t terminal_group = terminal ? ::tcgetpgrp(terminal_.out_fd) : -1;
    const bool own_session = terminal && terminal_group < 0 && errno == ENOTTY;
    const bool foreground = terminal && terminal_group == ::getpgrp();
    int result = -1;
    int report[2] = {-1, -1};
    const pid_t pid = ::pipe2(report, O_CLOEXEC) == 0 ? ::fork() : -1;
    if (pid == 0) {
        ::close(report[0]);
        if (own_session) run_in_own_session(shell_, text, terminal_, report[1]);
        exec_in_own_group(shell_, text, terminal_, foreground, report[1]);
    }
    if (report[1] >= 0) ::close(report[1]);
    if (pid > 0) {
        // Also here, whichever side runs first; a session leader cannot
        // be made a group leader first.
        if (!own_session) ::setpgid(pid, pid);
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
