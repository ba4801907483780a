// A caller line on host descriptors: a serial device, a pty, a socket, an
// inherited descriptor or stdin/stdout.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/services.h"

namespace host {

struct Endpoint {
    int in_fd = -1;
    int out_fd = -1;     // the same descriptor except for stdio
    bool owned = false;  // closed at the end (not stdio or an inherited one)
};
// Opens the host side; false with the reason for the report.
using EndpointOpener = std::function<bool(Endpoint& endpoint, std::string& reason)>;

class LineFilter;

class StreamLine final : public pc::Line {
public:
    // `label` and `form` name the line in the report when it cannot be
    // opened ("COM2: /dev/ttyS1: Permission denied"). `filter`: what the
    // line's flags put between the program and the peer (none: a plain line).
    StreamLine(std::string label, std::string form, EndpointOpener opener, std::unique_ptr<LineFilter> filter = {});
    ~StreamLine() override;
    StreamLine(const StreamLine&) = delete;
    StreamLine& operator=(const StreamLine&) = delete;

    bool open() override;
    bool is_open() const override { return open_; }
    std::size_t read(uint8_t* into, std::size_t max) override;
    std::size_t write(const uint8_t* bytes, std::size_t count) override;
    bool can_write() override;
    pc::ModemLines modem_lines(bool fresh) override;
    void set_speed(uint32_t bits_per_second) override;
    void set_format(const pc::LineFormat& format) override;
    void set_modem_control(bool dtr, bool rts) override;

    // The machine is about to wait: send what was gathered, and look for
    // input as soon as it wakes.
    void before_wait();
    // The program ends: send what is left (waiting a little for a slow
    // reader) and give the descriptors back as they were found.
    void finish();

private:
    std::size_t gather(const uint8_t* bytes, std::size_t count);
    void flush_output();
    std::size_t take_filtered(uint8_t* bytes, std::size_t count);
    void hang_up();
    void watch();
    void unwatch();
    bool change_termios(const std::function<void(termios&)>& change);

    std::string label_;
    std::string form_;
    EndpointOpener opener_;
    std::unique_ptr<LineFilter> filter_;
    Endpoint ep_;
    bool open_tried_ = false;
    bool open_ = false;
    bool hung_up_ = false;
    bool finished_ = false;
    unsigned signals_at_open_ = 0;

    bool tty_ = false;    // the input descriptor is a terminal
    bool modem_ = false;  // ... with modem lines (a serial device)
    termios saved_termios_{};
    bool restore_termios_ = false;
    int saved_in_flags_ = -1;
    int saved_out_flags_ = -1;

    int watch_id_ = -1;
    bool read_asked_ = false;  // the machine wanted input since the last wait
    bool wake_ = true;         // look at the descriptor on the next read
    unsigned reads_unchecked_ = 0;
    unsigned writes_unchecked_ = 0;
    std::chrono::steady_clock::time_point last_read_{};
    std::chrono::steady_clock::time_point last_flush_{};
    std::chrono::steady_clock::time_point last_modem_{};

    std::vector<uint8_t> out_;
    std::size_t out_begin_ = 0;
    pc::ModemLines modem_state_{};
};

}  // namespace host
