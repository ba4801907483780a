// The built door started on a caller's line of any form (a pty path, an
// inherited socket, stdio pipes, a unix or TCP socket it connects to), with
// no sysop console and its standard error kept; the caller's end is read
// and written raw. For hang-up tests and the hang-up benchmark.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

enum class LineForm { uart_pty, uart_socket, uart_stdio, fossil_pty, fossil_socket, fossil_stdio, fossil_unix, fossil_tcp };

struct LineFormInfo {
    LineForm form;
    const char* name;  // what the door's option names: "fossil=unix"
};
// Every form, each once.
const std::vector<LineFormInfo>& all_line_forms();
bool is_fossil(LineForm form);

class DoorOnLine {
public:
    DoorOnLine() = default;
    ~DoorOnLine();
    DoorOnLine(const DoorOnLine&) = delete;
    DoorOnLine& operator=(const DoorOnLine&) = delete;

    // Starts `binary` in `dir` with the line option for `form`, then
    // `args`. stdio: `stdout_pipe_size` > 0 makes the door's stdout a pipe
    // of that size, already full, as a BBS that stopped reading leaves it.
    bool start(const std::string& binary, const std::string& dir, LineForm form,
               const std::vector<std::string>& args, int stdout_pipe_size = 0);

    void send(std::string_view bytes);
    // Takes in what the door sent (waiting up to `timeout_ms` for the first
    // byte); false once nothing more can come.
    bool pump(int timeout_ms);
    bool wait_for(std::string_view text, int timeout_ms);
    const std::string& received() const { return received_; }
    // Stops reading what the door sends (it piles up until the line is full).
    void stop_reading() { reading_ = false; }

    // The caller hangs up: every descriptor of our end closes.
    void hang_up();
    // A TCP line is reset (the connection aborted), not closed in order.
    void reset();
    // Only the door's input ends (stdio: its stdin closes; a socket: shut
    // down for writing); what it sends still has somewhere to go.
    void close_input();
    void signal(int sig);
    // The door's exit code, 128 + signal, or -1 when it did not end within
    // `timeout_ms` (it is killed then). Keeps draining our end meanwhile.
    int wait_exit(int timeout_ms);
    // Milliseconds from `since_ms` (ms_now() of the caller) to the door's
    // end as wait_exit saw it.
    int64_t ended_ms() const { return ended_ms_; }
    // The door's standard error, complete once it has exited.
    const std::string& errors() const { return errors_; }
    pid_t pid() const { return pid_; }

private:
    void drain_errors();

    pid_t pid_ = -1;
    int read_fd_ = -1;   // what the door sends
    int write_fd_ = -1;  // what the caller types (the same as read_fd_ but for stdio)
    int listen_fd_ = -1;
    int keep_fd_ = -1;   // a pty's slave, held until the door opened it
    int err_fd_ = -1;
    bool reading_ = true;
    int exit_code_ = -1;
    int64_t ended_ms_ = 0;
    std::string received_;
    std::string errors_;
    std::string socket_path_;
};

}  // namespace test
