// A pseudo-terminal read back through libvterm, an independent terminal
// emulator: start a program (a built binary, or a function in a forked
// child) with the pty as its controlling terminal, stdin, stdout and
// stderr; type keys as a terminal sends them; wait, bounded, until the
// screen shows something; read cells, colours and the cursor.
//
// A PtyScreen can also stand for the far end of a caller's line: hand
// slave_path() to the program (--com1=PATH) and read what it sends.
//
// Rows and columns are counted from 0.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace test {

struct ScreenCell {
    std::string text;       // UTF-8 of the cell's character ("" for an empty cell)
    int fg = -1;            // palette index, -1 the default colour
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
};

struct ScreenCursor {
    int row = 0;
    int col = 0;
    bool visible = true;
    int shape = 0;          // libvterm's VTERM_PROP_CURSORSHAPE: 1 block, 2 underline, 3 bar
};

struct SpawnOptions {
    std::vector<std::string> env = {"TERM=xterm-256color"};  // added to (or replacing in) the environment
    std::string cwd;                                         // "" = the current directory
    bool controlling_terminal = true;                        // the pty becomes the child's controlling tty
    std::function<void()> before_exec;                       // run in the child just before it starts
};

class PtyScreen {
public:
    explicit PtyScreen(int rows = 25, int cols = 80);
    ~PtyScreen();
    PtyScreen(const PtyScreen&) = delete;
    PtyScreen& operator=(const PtyScreen&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slave_path() const { return slave_path_; }
    int master_fd() const { return master_; }

    // Starts argv[0] (a path) with argv; false when it cannot be started.
    bool spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});
    // Runs `body` in a forked child on the pty; the child exits with its
    // result (or however `body` ends the process).
    bool run(const std::function<int()>& body, const SpawnOptions& options = {});
    pid_t child() const { return child_; }

    // Bytes as typed on the terminal.
    void type(std::string_view bytes);
    // Takes in what the program sent, waiting up to `timeout_ms` for the
    // first byte; returns whether anything came.
    bool pump(int timeout_ms);
    // Pumps until `done()` holds or `timeout_ms` passed; returns done().
    bool wait_until(const std::function<bool()>& done, int timeout_ms);
    bool wait_for_text(std::string_view text, int timeout_ms);
    // Pumps until nothing more arrives for `quiet_ms` (at most `timeout_ms`).
    void settle(int quiet_ms = 100, int timeout_ms = 3000);

    std::string row_text(int row) const;  // trailing blanks removed
    std::string screen_text() const;      // every row, "\n" after each
    bool contains(std::string_view text) const;
    ScreenCell cell(int row, int col) const;
    ScreenCursor cursor() const;
    bool alt_screen() const { return alt_screen_; }
    int bells() const { return bells_; }
    // Lines that scrolled off the top of the normal screen.
    const std::vector<std::string>& scrollback() const { return scrollback_; }
    // Everything the program sent, as raw bytes.
    const std::string& output() const { return output_; }

    // The terminal's window size changes (the child gets SIGWINCH).
    void resize(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // Waits for the child to end: its exit code, 128 + signal, or -1 when
    // it did not end in time (it is killed then).
    int wait_exit(int timeout_ms);

private:
    bool start_child(const std::function<void()>& exec_part, const SpawnOptions& options);
    void feed(const char* bytes, std::size_t count);

    int rows_;
    int cols_;
    int master_ = -1;
    std::string slave_path_;
    pid_t child_ = -1;
    int exit_status_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool alt_screen_ = false;
    bool cursor_visible_ = true;
    int cursor_shape_ = 0;
    int bells_ = 0;
    std::vector<std::string> scrollback_;
    std::string output_;

    friend struct PtyScreenCallbacks;
};

}  // namespace test
