#include "tests/support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/real_time.h"
#include "tests/support/vterm_read.h"

namespace test {
namespace {

std::string cells_text(const VTermScreenCell* cells, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (cells[i].chars[0] == 0) {
            text += ' ';
            continue;
        }
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cells[i].chars[k] != 0; ++k) append_utf8(text, cells[i].chars[k]);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void set_env(const std::vector<std::string>& env) {
    for (const auto& entry : env) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos) {
            ::unsetenv(entry.c_str());
        } else {
            ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }
}

}  // namespace

struct PtyScreenCallbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<PtyScreen*>(user);
        switch (prop) {
        case VTERM_PROP_ALTSCREEN: self->alt_screen_ = value->boolean != 0; break;
        case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = value->boolean != 0; break;
        case VTERM_PROP_CURSORSHAPE: self->cursor_shape_ = value->number; break;
        default: break;
        }
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<PtyScreen*>(user)->bells_;
        return 1;
    }
    static int sb_pushline(int cols, const VTermScreenCell* cells, void* user) {
        static_cast<PtyScreen*>(user)->scrollback_.push_back(cells_text(cells, cols));
        return 1;
    }
    static void output(const char* bytes, size_t len, void* user) {
        // The terminal's answers (reports) go back to the program as input.
        auto* self = static_cast<PtyScreen*>(user);
        if (self->master_ >= 0) {
            const ssize_t n = ::write(self->master_, bytes, len);
            (void)n;
        }
    }
};

namespace {
const VTermScreenCallbacks screen_callbacks = {
    nullptr, nullptr, nullptr, PtyScreenCallbacks::settermprop, PtyScreenCallbacks::bell, nullptr,
    PtyScreenCallbacks::sb_pushline, nullptr,
};
}  // namespace

PtyScreen::PtyScreen(int rows, int cols) : rows_(rows), cols_(cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master_, &slave, name, nullptr, &ws) != 0) {
        master_ = -1;
        return;
    }
    ::close(slave);  // the child opens it by name, so that it becomes its controlling terminal
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    slave_path_ = name;
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, PtyScreenCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
    if (child_ > 0 && exit_status_ < 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (vt_ != nullptr) vterm_free(vt_);
}

bool PtyScreen::start_child(const std::function<void()>& exec_part, const SpawnOptions& options) {
    if (master_ < 0 || child_ > 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (options.controlling_terminal) ::setsid();
        const int slave = ::open(slave_path_.c_str(), O_RDWR);
        if (slave < 0) std::_Exit(126);
        if (options.controlling_terminal) ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (slave > 2) ::close(slave);
        ::signal(SIGPIPE, SIG_DFL);
        set_env(options.env);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) std::_Exit(126);
        if (options.before_exec) options.before_exec();
        exec_part();
        std::_Exit(127);
    }
    child_ = pid;
    return true;
}

bool PtyScreen::spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return false;
    return start_child(
        [&argv] {
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
        },
        options);
}

bool PtyScreen::run(const std::function<int()>& body, const SpawnOptions& options) {
    return start_child(
        [&body] {
            const int code = body();
            std::fflush(stdout);
            std::_Exit(code);
        },
        options);
}

void PtyScreen::type(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyScreen::feed(const char* bytes, std::size_t count) {
    output_.append(bytes, count);
    vterm_input_write(vt_, bytes, count);
}

bool PtyScreen::pump(int timeout_ms) {
    if (master_ < 0) return false;
    bool got = false;
    int wait = timeout_ms;
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || (p.revents & POLLIN) == 0) break;
        char buffer[8192];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO: nobody has the slave open any more
        feed(buffer, static_cast<std::size_t>(n));
        got = true;
        wait = 0;
    }
    return got;
}

bool PtyScreen::wait_until(const std::function<bool()>& done, int timeout_ms) {
    const int64_t deadline = ms_now() + timeout_ms;
    for (;;) {
        if (done()) return true;
        const int64_t left = deadline - ms_now();
        if (left <= 0) return done();
        pump(static_cast<int>(std::min<int64_t>(left, 20)));
    }
}

bool PtyScreen::wait_for_text(std::string_view text, int timeout_ms) {
    return wait_until([&] { return contains(text); }, timeout_ms);
}

void PtyScreen::settle(int quiet_ms, int timeout_ms) {
    const int64_t deadline = ms_now() + timeout_ms;
    while (ms_now() < deadline && pump(quiet_ms)) {
    }
}

std::string PtyScreen::row_text(int row) const { return vterm_row_text(screen_, row, cols_); }

std::string PtyScreen::screen_text() const {
    std::string text;
    for (int r = 0; r < rows_; ++r) text += row_text(r) + "\n";
    return text;
}

bool PtyScreen::contains(std::string_view text) const { return screen_text().find(text) != std::string::npos; }

ScreenCell PtyScreen::cell(int row, int col) const { return vterm_cell(screen_, row, col); }

ScreenCursor PtyScreen::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return ScreenCursor{pos.row, pos.col, cursor_visible_, cursor_shape_};
}

void PtyScreen::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);  // the kernel signals the foreground process group
}

int PtyScreen::wait_exit(int timeout_ms) {
    if (child_ <= 0) return -1;
    if (exit_status_ >= 0) return exit_status_;
    const int64_t deadline = ms_now() + timeout_ms;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(child_, &status, WNOHANG);
        if (r == child_) {
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pump(0);
            return exit_status_;
        }
        if (ms_now() >= deadline) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            exit_status_ = 128 + SIGKILL;
            return -1;
        }
        pump(10);  // keep the pty drained so the child never blocks writing
    }
}

}  // namespace test
