// The sysop's terminal as the PC's screen, keyboard and speaker.
//
// Until the program first draws or reads keys, the terminal stays in its
// normal mode and DOS standard output is plain text on it (start-up
// messages, the local log-on prompt stay in its scrollback). Then the
// terminal is taken over: video memory is drawn on it and its keys are read
// raw. It is given back for the command interpreter and at exit; what the
// screen showed above the cursor is then left as plain text.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/screen_renderer.h"
#include "pc/host/services.h"
#include "pc/host/services.h"

namespace host {

class SysopTerminal final : public pc::ScreenHost, public pc::KeyboardHost {
public:
    // A terminal on these descriptors (the same terminal for both).
    SysopTerminal(int in_fd, int out_fd);
    SysopTerminal(const SysopTerminal&) = delete;
    SysopTerminal& operator=(const SysopTerminal&) = delete;

    void take_over() override;
    void poll() override;
    void bell() override;
    bool next_key(uint16_t& code, bool asked) override;

    // Shows what changed now (the program is about to wait).
    void flush();
    // Normal mode for the command interpreter, and back.
    void release();
    void retake();
    // Normal mode for good (exit). Safe to call more than once.
    void shutdown();

    bool taken_over() const { return state_ == State::active; }
    // Text that reached the terminal behind its full-screen display: it is
    // written again as plain text once the terminal is given back at exit.
    void keep_for_exit(std::string text) { for_exit_.push_back(std::move(text)); }
    // The terminal's descriptors, for the command interpreter's stdin,
    // stdout and stderr.
    int input_fd() const { return in_fd_; }
    int output_fd() const { return out_fd_; }

private:
    enum class State { fresh, active, released, failed, closed };
    void render(bool force);
    void read_input();
    void decode_pending();
    void check_size();
    void give_back_text();
    void watch();
    void unwatch();

    int in_fd_;
    int out_fd_;
    State state_ = State::fresh;
    ScreenRenderer renderer_;
    std::string pending_;          // bytes of a key sequence not yet complete
    std::deque<uint16_t> keys_;    // decoded, not yet taken by the BIOS
    bool input_closed_ = false;
    int watch_id_ = 0;
    int64_t last_read_us_ = 0;
    int64_t last_frame_us_ = 0;
    bool drawn_at_flush_ = false;  // no poll since the flush drew the screen
    bool size_known_ = false;      // asked since the screen was taken
    std::vector<std::string> for_exit_;
};

struct SysopConsole {
    pc::TextConsole* text = nullptr;
    SysopTerminal* terminal = nullptr;  // nullptr: no screen, no keyboard
};

// The console that --console asks for: "tty" the terminal on stdin/stdout,
// "none", or a terminal device path; by default the terminal on
// stdin/stdout, or none when a caller's line is bound to stdio: the text
// console, and the terminal that is the machine's screen and keyboard when
// there is one. False with `error` when the console cannot be used.
bool open_sysop_console(const Options& options, SysopConsole& console, std::string& error);
// After boot: the terminal is given back when the program ends.
void start_sysop_console();

// For the command interpreter: the terminal in its normal mode while it
// runs, and taken back afterwards (no effect when it was never taken over).
void release_sysop_terminal();
void retake_sysop_terminal();

// A report for the sysop (a line that cannot be opened) that was written on
// stderr while the sysop's terminal had the screen, where it is hidden: the
// terminal shows it again when the program ends.
void show_again_at_exit(std::string text);

}  // namespace host
