// The caller's end of a door's line for end-to-end tests: a pty whose slave
// the door opens by path (--com2=PATH), or a socket pair whose other end the
// door inherits (--fossil=fd:N). What the door sends is shown by libvterm as
// a terminal with a code page 437 font shows it, so its cells compare with
// the sysop's screen glyph for glyph; and as BBS terminals (and a PC's ANSI
// driver) do, ESC [2J also homes the cursor and a form feed clears the
// screen, where a VT terminal does neither.
//
// Rows and columns are counted from 0.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_screen.h"

struct VTerm;
struct VTermScreen;

namespace test {

// How the far end takes the door's bytes. `telnet`: as a telnet client,
// which keeps every command from its screen (IAC IAC is one FFh); the
// test writes its own commands with type(). `utf8`: as a UTF-8 terminal
// (an xterm), where the door's bytes go to the screen as they come.
struct Peer {
    bool telnet = false;
    bool utf8 = false;
};

class CallerLine {
public:
    enum class Kind { pty, socket };
    explicit CallerLine(Kind kind, int rows = 25, int cols = 80, Peer peer = {});
    // Our end of a connection already made (a TCP socket the door
    // connected to); it is closed with the CallerLine.
    CallerLine(int connected_fd, int rows, int cols, Peer peer);
    ~CallerLine();
    CallerLine(const CallerLine&) = delete;
    CallerLine& operator=(const CallerLine&) = delete;

    bool ok() const { return fd_ >= 0; }
    // pty: the slave's path, for --comN=PATH or --fossil=PATH.
    const std::string& pty_path() const { return pty_path_; }
    // socket: the door's end, inherited by a child started after this (it is
    // not close-on-exec); -1 once close_door_end ran.
    int door_fd() const { return door_fd_; }
    // The parent's copy of the door's end, closed once the door has it.
    void close_door_end();
    // The caller hangs up: our end closes.
    void hang_up();

    void type(std::string_view bytes);
    bool pump(int timeout_ms);
    bool wait_until(const std::function<bool()>& done, int timeout_ms);
    bool wait_for_text(std::string_view text, int timeout_ms);
    void settle(int quiet_ms = 100, int timeout_ms = 3000);
    // The door closed its end (end of file), as seen by a read.
    bool closed() const { return closed_; }

    std::string row_text(int row) const;  // trailing blanks removed
    std::string screen_text() const;
    bool contains(std::string_view text) const;
    ScreenCell cell(int row, int col) const;
    ScreenCursor cursor() const;
    // Everything received, raw.
    const std::string& received() const { return received_; }
    // telnet: what was received with the commands taken out (an FFh stands
    // for the IAC IAC it came as), and the commands alone, in order.
    const std::string& telnet_data() const { return telnet_data_; }
    const std::string& telnet_commands() const { return telnet_commands_; }
    // telnet: an IAC that no command followed (a lone FFh the door sent).
    int telnet_stray_iacs() const { return stray_iacs_; }
    // pty: the output speed in bit/s that the door set on the line
    // (termios), 0 for a socket or a speed it does not know.
    unsigned line_speed() const;

private:
    void feed(const char* bytes, std::size_t count);
    void show(const char* bytes, std::size_t count);
    std::string telnet_decode(const char* bytes, std::size_t count);

    int rows_, cols_;
    Peer peer_;
    enum class Telnet { data, iac, option, sub, sub_iac } telnet_state_ = Telnet::data;
    std::string telnet_data_;
    std::string telnet_commands_;
    int stray_iacs_ = 0;
    int fd_ = -1;
    int door_fd_ = -1;
    int slave_fd_ = -1;  // held so that the pty lives until the door opens it
    std::string pty_path_;
    bool closed_ = false;
    std::string received_;
    std::string recent_;  // the last bytes fed, for a sequence split over reads
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// The rows of a screen after a terminal took in `bytes` (UTF-8 output of a
// program), read from the alternate screen just before the program last
// left it: what a full-screen program showed at its end. Empty when it
// never entered the alternate screen.
std::vector<std::string> last_alternate_screen(std::string_view bytes, int rows = 25, int cols = 80);

}  // namespace test
