#include "host/line_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/event_loop.h"
#include "host/line_filter.h"
#include "host/line_signals.h"
#include "host/line_termios.h"
#include "host/sysop_terminal.h"
#include "pc/dos.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// While the program runs without waiting, the descriptor is looked at this
// often; the machine's entry points come far more often than that.
constexpr auto read_interval = std::chrono::milliseconds(1);
// Gathered output goes out at least this often.
constexpr auto flush_interval = std::chrono::milliseconds(10);
constexpr auto modem_interval = std::chrono::milliseconds(1);
// Reading the clock costs more than the rest of an entry point: it is read
// only every so many calls.
constexpr unsigned calls_per_clock_check = 32;
// A program sending also takes input in at the machine's round, and a read
// that looks at the descriptor sends what was gathered first: the writes'
// own look at the clock is for a program that sends and never looks.
constexpr unsigned writes_per_clock_check = 256;
constexpr std::size_t gather_limit = 4096;
constexpr int exit_drain_ms = 2000;

std::vector<StreamLine*>& live_lines() {
    // Never destroyed: lines held in static storage leave it at exit.
    static auto* lines = new std::vector<StreamLine*>;
    return *lines;
}

void flush_all_lines() {
    for (StreamLine* line : live_lines()) line->before_wait();
}

void finish_all_lines() {
    for (StreamLine* line : live_lines()) line->finish();
}

}  // namespace

StreamLine::StreamLine(std::string label, std::string form, EndpointOpener opener, std::unique_ptr<LineFilter> filter)
    : label_(std::move(label)), form_(std::move(form)), opener_(std::move(opener)), filter_(std::move(filter)) {}

StreamLine::~StreamLine() {
    finish();
    unwatch();
    std::erase(live_lines(), this);
    if (ep_.owned) {
        if (ep_.out_fd >= 0 && ep_.out_fd != ep_.in_fd) ::close(ep_.out_fd);
        if (ep_.in_fd >= 0) ::close(ep_.in_fd);
    }
}

bool StreamLine::open() {
    if (open_tried_) return open_;
    open_tried_ = true;
    std::string reason;
    if (!opener_(ep_, reason)) {
        const std::string report = label_ + ": " + form_ + ": " + reason + "\n";
        std::fputs(report.c_str(), stderr);
        std::fflush(stderr);
        show_again_at_exit(report);
        return false;
    }
    if (!ep_.owned) {
        saved_in_flags_ = ::fcntl(ep_.in_fd, F_GETFL);
        saved_out_flags_ = ep_.out_fd != ep_.in_fd ? ::fcntl(ep_.out_fd, F_GETFL) : -1;
    }
    ::fcntl(ep_.in_fd, F_SETFL, ::fcntl(ep_.in_fd, F_GETFL) | O_NONBLOCK);
    if (ep_.out_fd != ep_.in_fd) ::fcntl(ep_.out_fd, F_SETFL, ::fcntl(ep_.out_fd, F_GETFL) | O_NONBLOCK);

    tty_ = ::isatty(ep_.in_fd) == 1;
    if (tty_) {
        int bits = 0;
        modem_ = ::ioctl(ep_.in_fd, TIOCMGET, &bits) == 0;
        if (::tcgetattr(ep_.in_fd, &saved_termios_) == 0) {
            // A serial device keeps what the program set, as a UART does;
            // a pty the BBS handed over gets its cooked mode back.
            restore_termios_ = !modem_;
            termios raw = saved_termios_;
            make_raw(raw, modem_);
            ::tcsetattr(ep_.in_fd, TCSANOW, &raw);
        }
    }
    open_ = true;
    signals_at_open_ = hangup_signal_count();
    install_hangup_signals();
    static bool flush_step_added = false;
    if (!flush_step_added) {
        flush_step_added = true;
        add_flush_step(flush_all_lines);
    }
    live_lines().push_back(this);
    pc::add_shutdown_step(finish_all_lines);
    out_.reserve(gather_limit);
    last_flush_ = Clock::now();
    if (filter_) {
        const std::string opening = filter_->opening();
        out_.insert(out_.end(), opening.begin(), opening.end());
        flush_output();
    }
    modem_state_ = pc::ModemLines{true, true, false, true};
    if (modem_) modem_lines(true);
    watch();
    return true;
}

std::size_t StreamLine::read(uint8_t* into, std::size_t max) {
    if (!open_ || hung_up_ || max == 0) return 0;
    read_asked_ = true;
    if (watch_id_ < 0) watch();
    if (hangup_signal_count() != signals_at_open_) {
        hang_up();
        return 0;
    }
    if (!wake_ && ++reads_unchecked_ < calls_per_clock_check) return 0;
    reads_unchecked_ = 0;
    const auto now = Clock::now();
    if (!wake_ && now - last_read_ < read_interval) return 0;
    const bool woke = wake_;
    wake_ = false;
    last_read_ = now;
    // What the program sent goes out before it looks for the answer.
    flush_output();
    // The wait that just ended found nothing to read; new bytes end the
    // next wait at once.
    if (woke && quiet_after_wait(watch_id_)) return 0;
    for (int filtered_away = 0;;) {
        const ssize_t n = ::read(ep_.in_fd, into, max);
        if (n > 0 && !filter_) return static_cast<std::size_t>(n);
        if (n > 0) {
            // Telnet commands alone leave nothing for the program: look on,
            // a few reads at most.
            if (const std::size_t kept = take_filtered(into, static_cast<std::size_t>(n)); kept > 0) return kept;
            if (++filtered_away == 8) return 0;
            continue;
        }
        if (n == 0) {  // end of file on a readable descriptor: the caller is gone
            hang_up();
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        hang_up();  // EIO (a pty whose other side closed), ECONNRESET, ...
        return 0;
    }
}

std::size_t StreamLine::write(const uint8_t* bytes, std::size_t count) {
    // The usual case, a program sending byte by byte: gathered, with room
    // to spare and no clock to look at yet.
    if (count == 1 && !filter_ && open_ && !hung_up_ && out_.size() - out_begin_ + 1 < gather_limit &&
        writes_unchecked_ + 1 < writes_per_clock_check) {
        ++writes_unchecked_;
        out_.push_back(bytes[0]);
        return 1;
    }
    return gather(bytes, count);
}

std::size_t StreamLine::gather(const uint8_t* bytes, std::size_t count) {
    if (!open_) return 0;
    if (hung_up_) return count;  // nobody is left to stall the program
    if (out_.size() - out_begin_ >= gather_limit) {
        flush_output();
        if (out_.size() - out_begin_ >= gather_limit) return 0;
    }
    const std::size_t take = std::min(count, gather_limit - (out_.size() - out_begin_));
    if (filter_) {
        const std::string_view wire = filter_->to_peer(bytes, take);
        out_.insert(out_.end(), wire.begin(), wire.end());
    } else if (take == 1) {
        out_.push_back(bytes[0]);
    } else {
        out_.insert(out_.end(), bytes, bytes + take);
    }
    if (out_.size() - out_begin_ >= gather_limit) {
        flush_output();
    } else if (++writes_unchecked_ >= writes_per_clock_check) {
        writes_unchecked_ = 0;
        if (Clock::now() - last_flush_ >= flush_interval) flush_output();
    }
    return take;
}

bool StreamLine::can_write() {
    if (!open_ || hung_up_) return true;
    if (out_.size() - out_begin_ < gather_limit) return true;
    flush_output();
    return out_.size() - out_begin_ < gather_limit;
}

pc::ModemLines StreamLine::modem_lines(bool fresh) {
    if (!open_) return {};
    if (!hung_up_ && hangup_signal_count() != signals_at_open_) hang_up();
    if (modem_) {
        const auto now = Clock::now();
        if (fresh && now - last_modem_ >= modem_interval) {
            last_modem_ = now;
            int bits = 0;
            if (::ioctl(ep_.in_fd, TIOCMGET, &bits) == 0) {
                modem_state_.cts = (bits & TIOCM_CTS) != 0;
                modem_state_.dsr = (bits & TIOCM_DSR) != 0;
                modem_state_.ri = (bits & TIOCM_RNG) != 0;
                modem_state_.dcd = (bits & TIOCM_CAR) != 0;
            } else {
                hang_up();  // the device went away
            }
        }
        pc::ModemLines m = modem_state_;
        // Hung up here (a signal, the device gone): nothing is left to
        // hold a program that is still sending.
        if (hung_up_) m = pc::ModemLines{true, true, false, false};
        return m;
    }
    // No modem lines: the line is there while it is open. After a hang-up
    // CTS and DSR stay, as a modem's do, so a program still sending is not
    // held up; only the carrier goes.
    return pc::ModemLines{true, true, false, !hung_up_};
}

bool StreamLine::change_termios(const std::function<void(termios&)>& change) {
    if (!open_ || !tty_ || hung_up_) return false;
    termios t{};
    if (::tcgetattr(ep_.in_fd, &t) != 0) return false;
    change(t);
    return ::tcsetattr(ep_.in_fd, TCSANOW, &t) == 0;
}

void StreamLine::set_speed(uint32_t bits_per_second) {
    flush_output();  // bytes sent before the change go at the old speed
    change_termios([bits_per_second](termios& t) {
        const speed_t s = termios_speed(bits_per_second);
        cfsetispeed(&t, s);
        cfsetospeed(&t, s);
    });
}

void StreamLine::set_format(const pc::LineFormat& format) {
    flush_output();
    change_termios([&format](termios& t) { apply_format(t, format); });
}

void StreamLine::set_modem_control(bool dtr, bool rts) {
    if (!open_ || !modem_ || hung_up_) return;
    int bits = 0;
    if (::ioctl(ep_.in_fd, TIOCMGET, &bits) != 0) return;
    bits = dtr ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
    bits = rts ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
    ::ioctl(ep_.in_fd, TIOCMSET, &bits);
}

void StreamLine::before_wait() {
    if (!open_ || hung_up_) return;
    flush_output();
    // What the line could not take yet goes out soon, not after a long
    // release.
    if (out_begin_ < out_.size()) wake_within(static_cast<int>(flush_interval.count()));
    // Nobody asked for input since the last wait (the receiver is full):
    // unread input must not keep waking the machine.
    if (!read_asked_) unwatch();
    read_asked_ = false;
    wake_ = true;
}

void StreamLine::finish() {
    if (!open_ || finished_) return;
    finished_ = true;
    // The last words before the program ends are not dropped for a slow
    // reader, nor waited on for ever.
    const auto deadline = Clock::now() + std::chrono::milliseconds(exit_drain_ms);
    for (flush_output(); !hung_up_ && out_begin_ < out_.size(); flush_output()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{ep_.out_fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0 && errno != EINTR) break;
    }
    if (restore_termios_) ::tcsetattr(ep_.in_fd, TCSANOW, &saved_termios_);
    if (saved_in_flags_ >= 0) ::fcntl(ep_.in_fd, F_SETFL, saved_in_flags_);
    if (saved_out_flags_ >= 0) ::fcntl(ep_.out_fd, F_SETFL, saved_out_flags_);
    unwatch();
}

void StreamLine::flush_output() {
    last_flush_ = Clock::now();
    while (!hung_up_ && out_begin_ < out_.size()) {
        const ssize_t n = ::write(ep_.out_fd, out_.data() + out_begin_, out_.size() - out_begin_);
        if (n > 0) {
            out_begin_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        hang_up();  // EPIPE, EIO, ECONNRESET: the other side is gone
    }
    if (out_begin_ == out_.size()) {
        out_.clear();
        out_begin_ = 0;
    } else if (out_begin_ >= gather_limit / 2) {
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(out_begin_));
        out_begin_ = 0;
    }
}

std::size_t StreamLine::take_filtered(uint8_t* bytes, std::size_t count) {
    std::string reply;
    const std::size_t kept = filter_->from_peer(bytes, count, reply);
    if (!reply.empty() && !hung_up_) {
        out_.insert(out_.end(), reply.begin(), reply.end());
        flush_output();
    }
    return kept;
}

void StreamLine::hang_up() {
    if (hung_up_) return;
    hung_up_ = true;
    out_.clear();
    out_begin_ = 0;
    unwatch();  // end of file reads as ready for ever
}

void StreamLine::watch() {
    if (watch_id_ < 0 && !hung_up_ && !finished_) watch_id_ = watch_fd(ep_.in_fd);
}

void StreamLine::unwatch() {
    if (watch_id_ >= 0) unwatch_fd(watch_id_);
    watch_id_ = -1;
}

}  // namespace host
