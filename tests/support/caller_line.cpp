#include "tests/support/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>

#include "host/cp437.h"
#include "tests/support/real_time.h"
#include "tests/support/vterm_read.h"

namespace test {
namespace {

VTerm* new_terminal(int rows, int cols, VTermScreen*& screen) {
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    return vt;
}

}  // namespace

CallerLine::CallerLine(int connected_fd, int rows, int cols, Peer peer)
    : rows_(rows), cols_(cols), peer_(peer), fd_(connected_fd) {
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    vt_ = new_terminal(rows, cols, screen_);
}

CallerLine::CallerLine(Kind kind, int rows, int cols, Peer peer) : rows_(rows), cols_(cols), peer_(peer) {
    if (kind == Kind::pty) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        char name[256] = {};
        if (::openpty(&fd_, &slave_fd_, name, nullptr, &ws) != 0) {
            fd_ = -1;
            return;
        }
        ::fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
        pty_path_ = name;
    } else {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        fd_ = pair[0];
        door_fd_ = pair[1];
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    vt_ = new_terminal(rows, cols, screen_);
}

CallerLine::~CallerLine() {
    hang_up();
    close_door_end();
    if (slave_fd_ >= 0) ::close(slave_fd_);
    if (vt_ != nullptr) vterm_free(vt_);
}

void CallerLine::close_door_end() {
    if (door_fd_ >= 0) ::close(door_fd_);
    door_fd_ = -1;
}

void CallerLine::hang_up() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void CallerLine::type(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// A telnet client's view of what came: commands are kept apart; an
// unknown command byte after IAC counts as a stray IAC and is shown.
std::string CallerLine::telnet_decode(const char* bytes, std::size_t count) {
    constexpr char iac = '\xFF', sb = '\xFA', se = '\xF0';
    std::string data;
    for (std::size_t i = 0; i < count; ++i) {
        const char b = bytes[i];
        switch (telnet_state_) {
        case Telnet::data:
            if (b == iac) telnet_state_ = Telnet::iac;
            else data += b;
            break;
        case Telnet::iac:
            telnet_state_ = Telnet::data;
            if (b == iac) {
                data += b;
            } else if (static_cast<uint8_t>(b) >= 0xFB) {  // WILL, WONT, DO, DONT
                telnet_commands_ += iac;
                telnet_commands_ += b;
                telnet_state_ = Telnet::option;
            } else if (b == sb) {
                telnet_commands_ += iac;
                telnet_commands_ += b;
                telnet_state_ = Telnet::sub;
            } else if (static_cast<uint8_t>(b) >= 0xF1) {  // NOP ... GA
                telnet_commands_ += iac;
                telnet_commands_ += b;
            } else {
                ++stray_iacs_;
                data += iac;
                data += b;
            }
            break;
        case Telnet::option:
            telnet_commands_ += b;
            telnet_state_ = Telnet::data;
            break;
        case Telnet::sub:
            telnet_commands_ += b;
            if (b == iac) telnet_state_ = Telnet::sub_iac;
            break;
        case Telnet::sub_iac:
            telnet_commands_ += b;
            telnet_state_ = b == se ? Telnet::data : Telnet::sub;
            break;
        }
    }
    telnet_data_ += data;
    return data;
}

void CallerLine::feed(const char* bytes, std::size_t count) {
    received_.append(bytes, count);
    if (!peer_.telnet) return show(bytes, count);
    const std::string data = telnet_decode(bytes, count);
    show(data.data(), data.size());
}

void CallerLine::show(const char* bytes, std::size_t count) {
    if (peer_.utf8) {
        vterm_input_write(vt_, bytes, count);
        return;
    }
    // A caller's terminal with the PC's font: codes from 80h on are glyphs.
    std::string utf8;
    for (std::size_t i = 0; i < count; ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b == 0x0C) {
            utf8 += "\x1b[2J\x1b[H";
        } else if (b < 0x80) {
            utf8 += static_cast<char>(b);
        } else {
            host::append_cp437_utf8(utf8, b);
        }
        recent_ = (recent_.size() >= 4 ? recent_.substr(1) : recent_) + static_cast<char>(b);
        if (recent_ == "\x1b[2J") utf8 += "\x1b[H";
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
}

bool CallerLine::pump(int timeout_ms) {
    if (fd_ < 0 || closed_) return false;
    bool got = false;
    int wait = timeout_ms;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0) break;
        char buffer[8192];
        const ssize_t n = (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? ::read(fd_, buffer, sizeof buffer) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            closed_ = true;
            break;
        }
        feed(buffer, static_cast<std::size_t>(n));
        got = true;
        wait = 0;
    }
    return got;
}

bool CallerLine::wait_until(const std::function<bool()>& done, int timeout_ms) {
    const int64_t deadline = ms_now() + timeout_ms;
    for (;;) {
        if (done()) return true;
        const int64_t left = deadline - ms_now();
        if (left <= 0) return done();
        if (!pump(static_cast<int>(std::min<int64_t>(left, 20))) && closed_) return done();
    }
}

bool CallerLine::wait_for_text(std::string_view text, int timeout_ms) {
    return wait_until([&] { return contains(text); }, timeout_ms);
}

void CallerLine::settle(int quiet_ms, int timeout_ms) {
    const int64_t deadline = ms_now() + timeout_ms;
    while (ms_now() < deadline && pump(quiet_ms)) {
    }
}

std::string CallerLine::row_text(int row) const { return vterm_row_text(screen_, row, cols_); }

std::string CallerLine::screen_text() const {
    std::string text;
    for (int r = 0; r < rows_; ++r) text += row_text(r) + "\n";
    return text;
}

bool CallerLine::contains(std::string_view text) const { return screen_text().find(text) != std::string::npos; }

ScreenCell CallerLine::cell(int row, int col) const { return vterm_cell(screen_, row, col); }

ScreenCursor CallerLine::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return ScreenCursor{pos.row, pos.col, true, 0};
}

unsigned CallerLine::line_speed() const {
    termios t{};
    if (fd_ < 0 || pty_path_.empty() || ::tcgetattr(fd_, &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
    case B300: return 300;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

std::vector<std::string> last_alternate_screen(std::string_view bytes, int rows, int cols) {
    VTermScreen* screen = nullptr;
    VTerm* vt = new_terminal(rows, cols, screen);
    std::vector<std::string> last;
    constexpr std::string_view enter = "\x1b[?1049h";
    constexpr std::string_view leave = "\x1b[?1049l";
    bool inside = false;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next_enter = bytes.find(enter, at);
        const std::size_t next_leave = bytes.find(leave, at);
        const std::size_t next = std::min(next_enter, next_leave);
        if (next == std::string_view::npos) break;
        vterm_input_write(vt, bytes.data() + at, next - at);
        if (next == next_leave && inside) {
            last.clear();
            for (int r = 0; r < rows; ++r) last.push_back(vterm_row_text(screen, r, cols));
        }
        inside = next == next_enter;
        const std::size_t length = next == next_enter ? enter.size() : leave.size();
        vterm_input_write(vt, bytes.data() + next, length);
        at = next + length;
    }
    vterm_free(vt);
    return last;
}

}  // namespace test
