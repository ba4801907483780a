#include "host/sysop_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "host/cp437.h"
#include "host/event_loop.h"
#include "host/key_decoder.h"
#include "host/text_console.h"
#include "pc/dos.h"
#include "pc/host/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace host {
namespace {

constexpr int64_t frame_interval_us = 16'000;   // about 60 frames a second
constexpr int64_t drain_interval_us = 5'000;    // take in typed keys this often when nobody asks
constexpr int64_t ask_interval_us = 100;        // a program asking again at once finds nothing new
constexpr int escape_timeout_ms = 30;           // a lone Esc against the start of a sequence
constexpr std::size_t max_queued_keys = 64;     // beyond this, typed bytes wait in the terminal

volatile std::sig_atomic_t window_changed = 0;

void on_winch(int) { window_changed = 1; }

int64_t now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// For the frame timer and the look for typed keys while the program runs:
// a few ms coarse, at a fraction of the cost; poll() is on the machine's
// round. A key the program asks for is looked for on the precise clock.
int64_t coarse_now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// What the screen shows from the top down to the cursor, as text: leading
// blank rows dropped, trailing blanks of each row dropped.
std::string screen_text_above_cursor(const pc::VideoView& view) {
    if (view.cells == nullptr || !view.text) return {};
    const int last_row = std::min(view.cursor_row, pc::screen_rows - 1);
    const bool cursor_inside = view.cursor_row < pc::screen_rows;
    std::string text;
    bool started = false;
    for (int r = 0; r <= last_row; ++r) {
        const bool partial = cursor_inside && r == view.cursor_row;
        const int width = partial ? std::min(view.cursor_col, view.columns) : view.columns;
        int end = width;
        while (end > 0) {
            const uint8_t ch = view.cells[2 * (r * view.columns + end - 1)];
            if (ch != ' ' && ch != 0 && ch != 0xFF) break;
            --end;
        }
        if (!started && end == 0) continue;
        started = true;
        for (int c = 0; c < end; ++c) append_cp437_utf8(text, view.cells[2 * (r * view.columns + c)]);
        if (!partial) text += '\n';
    }
    return text;
}

// Start-up text on the terminal; line input read from the BIOS keyboard
// once the screen is taken over (the terminal is raw then).
class SysopTextConsole final : public pc::TextConsole {
public:
    SysopTextConsole(int in_fd, int out_fd) : plain_(in_fd, out_fd) {}
    void write(std::string_view cp437) override { plain_.write(cp437); }
    bool read_line(std::string& line) override {
        if (pc::video_taken_over()) {
            pc::console_read_line(line, 255);
            return true;
        }
        return plain_.read_line(line);
    }

private:
    host::TextConsole plain_;
};

struct ConsoleObjects {
    std::unique_ptr<SysopTerminal> terminal;
    std::unique_ptr<pc::TextConsole> text;
    int device_fd = -1;
    bool started = false;
};

ConsoleObjects& objects() {
    static ConsoleObjects o;
    return o;
}

void shutdown_terminal() {
    if (SysopTerminal* t = objects().terminal.get()) t->shutdown();
}

bool line_on_stdio(const Options& options) {
    if (options.fossil && options.fossil->kind == LineKind::stdio) return true;
    for (const auto& line : options.com) {
        if (line.kind == LineKind::stdio) return true;
    }
    return false;
}

}  // namespace

SysopTerminal::SysopTerminal(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

void SysopTerminal::take_over() {
    if (state_ != State::fresh) return;
    std::string error;
    if (!renderer_.start(in_fd_, out_fd_, error)) {
        state_ = State::failed;
        pc::video_give_back();
        write_all(out_fd_, "Sysop screen unavailable: " + error + "\n");
        return;
    }
    state_ = State::active;
    size_known_ = false;
    watch();
    render(true);
}

void SysopTerminal::poll() {
    if (state_ == State::fresh) {
        const int64_t now = coarse_now_us();
        if (now - last_frame_us_ >= frame_interval_us) {
            last_frame_us_ = now;
            pc::video_check_drawn();
        }
        return;
    }
    if (state_ != State::active) return;
    const int64_t now = coarse_now_us();
    // Keys are taken in even while the program does not ask, so that a
    // typed key cannot keep every idle wait from blocking.
    if (now - last_read_us_ >= drain_interval_us) read_input();
    if (now - last_frame_us_ >= frame_interval_us) {
        // The first look after a flush (the end of a wait, mostly) finds the
        // frame the flush drew: the program has not run since.
        if (drawn_at_flush_) {
            last_frame_us_ = now;
        } else {
            render(false);
        }
    }
    drawn_at_flush_ = false;
}

void SysopTerminal::flush() {
    if (state_ == State::fresh) pc::video_check_drawn();
    if (state_ == State::active) {
        render(false);
        drawn_at_flush_ = true;
    }
}

void SysopTerminal::bell() {
    if (state_ == State::active) {
        renderer_.bell();
    } else if (state_ != State::closed) {
        write_all(out_fd_, "\a");
    }
}

bool SysopTerminal::next_key(uint16_t& code, bool asked) {
    if (state_ == State::active) {
        const int64_t since = now_us() - last_read_us_;
        if (since >= (asked ? ask_interval_us : drain_interval_us)) read_input();
    }
    if (keys_.empty()) decode_pending();
    if (keys_.empty()) return false;
    code = keys_.front();
    keys_.pop_front();
    return true;
}

void SysopTerminal::read_input() {
    last_read_us_ = now_us();
    if (input_closed_) return;
    // Keys typed after the wait that just found none end the next wait.
    if (watch_id_ != 0 && quiet_after_wait(watch_id_)) {
        decode_pending();
        return;
    }
    // A paste larger than the queue stays in the terminal until there is
    // room, rather than being lost.
    while (keys_.size() < max_queued_keys && pending_.size() < 256 && readable(in_fd_, 0)) {
        char buffer[256];
        const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (n <= 0) {
            // The terminal is gone (hang-up): nothing more will be typed.
            input_closed_ = true;
            unwatch();
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        if (n < static_cast<ssize_t>(sizeof buffer)) break;
    }
    decode_pending();
}

void SysopTerminal::decode_pending() {
    while (!pending_.empty() && keys_.size() < max_queued_keys) {
        DecodedKey d = decode_key(pending_, false);
        if (d.status == KeyStatus::incomplete) {
            // The rest of a sequence follows within moments; a lone Esc does not.
            char buffer[64];
            ssize_t n = 0;
            if (!input_closed_ && readable(in_fd_, escape_timeout_ms) && (n = ::read(in_fd_, buffer, sizeof buffer)) > 0) {
                pending_.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            d = decode_key(pending_, true);
        }
        if (d.status == KeyStatus::key) keys_.push_back(d.code);
        pending_.erase(0, d.length);
    }
}

void SysopTerminal::check_size() {
    // The size is asked when the screen is taken and after each SIGWINCH
    // (which also ends the wait it arrives in), never polled.
    if (!window_changed && size_known_) return;
    window_changed = 0;
    size_known_ = true;
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) renderer_.resize(ws.ws_row, ws.ws_col);
}

void SysopTerminal::render(bool force) {
    last_frame_us_ = coarse_now_us();
    check_size();
    const pc::VideoView view = pc::video_view();
    // With the display switched off the terminal keeps the last frame.
    if (!view.display_on) return;
    renderer_.draw(view, force);
}

void SysopTerminal::give_back_text() {
    const std::string text = screen_text_above_cursor(pc::video_view());
    if (!text.empty()) write_all(out_fd_, text);
}

void SysopTerminal::release() {
    if (state_ != State::active) return;
    render(false);
    pc::video_give_back();
    renderer_.suspend();
    give_back_text();
    unwatch();
    state_ = State::released;
}

void SysopTerminal::retake() {
    if (state_ != State::released) return;
    pc::video_retake();
    renderer_.resume();
    state_ = State::active;
    size_known_ = false;
    watch();
    render(true);
}

void SysopTerminal::shutdown() {
    if (state_ == State::active) {
        render(false);
        pc::video_give_back();
        renderer_.stop();
        give_back_text();
        for (const std::string& text : for_exit_) write_all(out_fd_, text);
        for_exit_.clear();
    } else {
        renderer_.stop();
    }
    unwatch();
    state_ = State::closed;
}

void SysopTerminal::watch() {
    if (watch_id_ == 0 && !input_closed_) watch_id_ = watch_fd(in_fd_);
}

void SysopTerminal::unwatch() {
    if (watch_id_ != 0) unwatch_fd(watch_id_);
    watch_id_ = 0;
}

bool open_sysop_console(const Options& options, SysopConsole& console, std::string& error) {
    ConsoleObjects& o = objects();
    const bool stdio_line = line_on_stdio(options);
    ConsoleKind kind = options.console.kind;
    if (kind == ConsoleKind::automatic && stdio_line) kind = ConsoleKind::none;
    console = SysopConsole{};
    int in_fd = 0, out_fd = 1;
    bool terminal = false;
    if (kind == ConsoleKind::none) {
        // No sysop screen or keyboard; the program's text output still
        // reaches a person, on stderr, in their terminal's encoding.
        o.text = std::make_unique<host::TextConsole>(-1, 2);
    } else if (kind == ConsoleKind::automatic || kind == ConsoleKind::tty) {
        terminal = ::isatty(0) && ::isatty(1);
        if (kind == ConsoleKind::tty && stdio_line) {
            error = "--console=tty: standard input and output carry the caller's line";
            return false;
        }
        if (kind == ConsoleKind::tty && !terminal) {
            error = "--console=tty: standard input and output are not a terminal";
            return false;
        }
        // Without a terminal the messages go where a person will see them
        // (stdout may be a pipe or a log), and are never drawn.
        o.text = terminal ? std::unique_ptr<pc::TextConsole>(new SysopTextConsole(0, 1))
                          : std::unique_ptr<pc::TextConsole>(new host::TextConsole(0, 2));
    } else {
        const std::string& mode = options.console.device;
        const int fd = ::open(mode.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "--console: " + mode + ": " + std::strerror(errno);
            return false;
        }
        if (!::isatty(fd)) {
            ::close(fd);
            error = "--console: " + mode + ": not a terminal";
            return false;
        }
        o.device_fd = fd;
        in_fd = out_fd = fd;
        terminal = true;
        o.text = std::make_unique<SysopTextConsole>(fd, fd);
    }
    if (terminal) {
        o.terminal = std::make_unique<SysopTerminal>(in_fd, out_fd);
        SysopTerminal* t = o.terminal.get();
        add_flush_step([t] { t->flush(); });
        struct sigaction sa {};
        sa.sa_handler = on_winch;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGWINCH, &sa, nullptr);
    }
    console.text = o.text.get();
    console.terminal = o.terminal.get();
    return true;
}

void start_sysop_console() {
    ConsoleObjects& o = objects();
    if (o.terminal == nullptr) return;
    pc::add_shutdown_step(shutdown_terminal);
    if (!o.started) std::atexit(shutdown_terminal);
    o.started = true;
}

void release_sysop_terminal() {
    if (SysopTerminal* t = objects().terminal.get()) t->release();
}

void retake_sysop_terminal() {
    if (SysopTerminal* t = objects().terminal.get()) t->retake();
}

void show_again_at_exit(std::string text) {
    SysopTerminal* t = objects().terminal.get();
    if (t != nullptr && t->taken_over()) t->keep_for_exit(std::move(text));
}

}  // namespace host
