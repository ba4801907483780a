// What the door's output costs: colour-coded board text (print_coded, as the
// board shows posts) sent to the caller on the UART and on the FOSSIL
// path, with the sysop's screen drawn on a pty and with --console=none.
// Each figure is the door's CPU per MB of bytes on the line, beside `cat`
// writing exactly those bytes to the same kind of drained pty in the same
// run. The door runs in a child (the machine as the built door brings it
// up); its CPU is that of a run that streams minus that of one that streams
// nothing, so start-up and shut-down do not count.
//
//   stream_cost_bench [--runs=N] [--megabytes=N] [--single=uart|fossil [--no-console]]
//
// --single makes one run (with the sysop's screen unless --no-console) and
// reports the door child's process id, for a profiler or strace to follow.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/console/console.h"
#include "door/multitask/multitask.h"
#include "door/serial/serial.h"
#include "host/run.h"
#include "pc/devices.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;

// Lines of post text with a colour code every word or two, as callers write.
const char* const post_lines[] = {
    "^1Welcome ^2to the ^3message ^4board, ^5have ^6a look ^7around ^9and ^Aleave ^Ba note!",
    "|CThe |Dquick |Ebrown |Ffox jumps ^1over the ^2lazy dog ^30123456789 ^4and back.",
    "^ENext ^Fmeeting ^1is on ^2Friday ^3at the ^4usual ^5place, ^6bring ^7your ^9modem.",
    "|1Plain text now and then, with no colour code at all for a good while, as most lines do.",
};

int stream_lines = 0;  // lines of post text the child prints

double cpu_of(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The door's side: a remote call on COM2 (the line option picks the UART or
// the FOSSIL), the board text printed, the port closed as a call ends.
int streaming_door(int, char**) {
    mt_detect();
    con_init();
    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_cursor_move(1, 1);
    call_reset();
    com_reset();
    call_context.port = 2;
    call_context.baud = 115200;
    com_detect_fossil();
    com_open(2);
    com_set_port(115200, 8, 0, 1);
    for (int i = 0; i < stream_lines; ++i) print_coded(post_lines[i % 4]);
    pc::machine_idle(0);
    com_close();
    return 0;
}

void make_raw(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

// A child that reads `master` until its slave side is gone, into `out_fd`
// (-1: thrown away). Every other descriptor in `close_fds` is closed first.
pid_t start_reader(int master, int out_fd, const std::vector<int>& close_fds) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int fd : close_fds) ::close(fd);
        std::vector<char> buffer(65536);
        for (;;) {
            const ssize_t n = ::read(master, buffer.data(), buffer.size());
            if (n <= 0) break;
            if (out_fd >= 0 && ::write(out_fd, buffer.data(), static_cast<std::size_t>(n)) != n) std::_Exit(1);
        }
        std::_Exit(0);
    }
    return pid;
}

struct DoorRun {
    double cpu = -1;          // user + system of the whole child
    long long line_bytes = 0;  // what reached the caller's side
    long long screen_bytes = 0;
    pid_t pid = -1;
};

// One run of the door child; the caller's bytes land in `capture`.
DoorRun door_run(bool fossil, bool console, int lines, const std::string& capture) {
    int line_master = -1, line_slave = -1, con_master = -1, con_slave = -1;
    char line_name[128];
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&line_master, &line_slave, line_name, nullptr, nullptr) != 0 ||
        ::openpty(&con_master, &con_slave, nullptr, nullptr, &ws) != 0) {
        std::abort();
    }
    make_raw(line_slave);
    const int capture_fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string screen_file = capture + ".screen";
    const int screen_fd = ::open(screen_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t line_reader = start_reader(line_master, capture_fd, {line_slave, con_slave, con_master, screen_fd});
    const pid_t con_reader = start_reader(con_master, screen_fd, {line_slave, con_slave, line_master, capture_fd});
    ::close(capture_fd);
    ::close(screen_fd);

    stream_lines = lines;
    const pid_t door = ::fork();
    if (door == 0) {
        ::close(line_master);
        ::close(con_master);
        ::setsid();
        ::ioctl(con_slave, TIOCSCTTY, 0);
        ::dup2(con_slave, 0);
        ::dup2(con_slave, 1);
        ::dup2(con_slave, 2);
        ::close(con_slave);
        ::close(line_slave);
        ::setenv("TERM", "xterm-256color", 1);
        std::vector<std::string> args = {"stream_cost_bench", std::string(fossil ? "--fossil=" : "--com2=") + line_name};
        if (!console) args.push_back("--console=none");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::_Exit(host::run_program(static_cast<int>(args.size()), argv.data(), {"stream_cost_bench", ""},
                                     streaming_door));
    }
    ::close(con_slave);
    ::close(con_master);
    int status = 0;
    rusage u{};
    ::wait4(door, &status, 0, &u);
    ::close(line_slave);
    ::close(line_master);
    ::waitpid(line_reader, nullptr, 0);
    ::waitpid(con_reader, nullptr, 0);
    DoorRun r;
    r.pid = door;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) r.cpu = cpu_of(u);
    struct stat st{};
    if (::stat(capture.c_str(), &st) == 0) r.line_bytes = st.st_size;
    if (::stat(screen_file.c_str(), &st) == 0) r.screen_bytes = st.st_size;
    std::remove(screen_file.c_str());
    return r;
}

// `cat FILE` to a raw pty that a child drains: its user + system time.
double cat_run(const std::string& file) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    make_raw(slave);
    const pid_t reader = start_reader(master, -1, {slave});
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(slave, 1);
        ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    rusage u{};
    ::wait4(pid, &status, 0, &u);
    ::close(slave);
    ::close(master);
    ::waitpid(reader, nullptr, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? cpu_of(u) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    double megabytes = 1;
    std::string single;
    bool single_console = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a.rfind("--megabytes=", 0) == 0) megabytes = std::atof(a.c_str() + 12);
        else if (a == "--single=uart" || a == "--single=fossil") single = a.substr(9);
        else if (a == "--no-console") single_console = false;
        else {
            std::fprintf(stderr, "usage: %s [--runs=N] [--megabytes=N] [--single=uart|fossil [--no-console]]\n",
                         argv[0]);
            return 2;
        }
    }
    const fs::path dir = bench::make_door_directory();
    if (dir.empty()) return 1;
    const std::string capture = (dir / "line.bytes").string();
    constexpr double mb = 1 << 20;

    if (!single.empty()) {
        // About 150 bytes reach the line per post line.
        const int lines = static_cast<int>(megabytes * mb / 150);
        const DoorRun r = door_run(single == "fossil", single_console, lines, capture);
        std::printf("%s, %s: %d lines, %.3f MB on the line, door CPU %.1f ms (door pid %d)\n", single.c_str(),
                    single_console ? "sysop screen drawn" : "--console=none", lines, static_cast<double>(r.line_bytes) / mb, r.cpu * 1000, r.pid);
        std::error_code ec;
        fs::remove_all(dir, ec);
        return r.cpu < 0 ? 1 : 0;
    }
    // Lines for the wanted size, from what one probe run puts on the line.
    const DoorRun probe = door_run(false, false, 1000, capture);
    if (probe.cpu < 0 || probe.line_bytes <= 0) {
        std::fprintf(stderr, "the door child failed\n");
        return 1;
    }
    const int lines = static_cast<int>(megabytes * mb / (static_cast<double>(probe.line_bytes) / 1000.0));

    struct Case {
        const char* name;
        bool fossil, console;
    };
    const Case cases[] = {{"UART, sysop screen drawn", false, true},
                          {"FOSSIL, sysop screen drawn", true, true},
                          {"UART, --console=none", false, false},
                          {"FOSSIL, --console=none", true, false}};
    std::printf("colour-coded board output (print_coded) to a drained pty, %d lines, median of %d rounds\n", lines,
                runs);
    std::printf("(CPU = user + system; the door's: a run with the text minus a run without; best: the least\n"
                "of each over the rounds, what a run costs when nothing else on the host gets in its way)\n");
    std::printf("%-28s %8s %11s %10s %7s %11s %10s %7s %7s\n", "door path", "line MB", "door ms/MB", "cat ms/MB",
                "x cat", "best door", "best cat", "x cat", "scr KB");
    // Each round runs every case once, so that the machine's slower and
    // faster moments fall on all of them alike.
    struct Figures {
        std::vector<double> door_ms, cat_ms, ratio;
        double line_mb = 0, screen_kb_per_mb = 0;
    };
    std::vector<Figures> figures(std::size(cases));
    for (int r = 0; r < runs; ++r) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            Figures& f = figures[i];
            const DoorRun empty = door_run(c.fossil, c.console, 0, capture);
            const DoorRun full = door_run(c.fossil, c.console, lines, capture);
            const double cat = cat_run(capture);
            if (empty.cpu < 0 || full.cpu < 0 || cat < 0) {
                std::fprintf(stderr, "%s: a run failed\n", c.name);
                return 1;
            }
            f.line_mb = static_cast<double>(full.line_bytes) / mb;
            f.screen_kb_per_mb = static_cast<double>(full.screen_bytes) / 1024.0 / f.line_mb;
            const double d = (full.cpu - empty.cpu) * 1000 / f.line_mb;
            const double k = cat * 1000 / f.line_mb;
            f.door_ms.push_back(d);
            f.cat_ms.push_back(k);
            f.ratio.push_back(k > 0 ? d / k : 0);
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Figures& f = figures[i];
        const double best_door = *std::min_element(f.door_ms.begin(), f.door_ms.end());
        const double best_cat = *std::min_element(f.cat_ms.begin(), f.cat_ms.end());
        std::printf("%-28s %8.2f %11.1f %10.2f %7.1f %11.1f %10.2f %7.1f %7.0f\n", cases[i].name, f.line_mb,
                    bench::median(f.door_ms), bench::median(f.cat_ms), bench::median(f.ratio), best_door, best_cat,
                    best_cat > 0 ? best_door / best_cat : 0, f.screen_kb_per_mb);
    }
    std::printf("goals: UART at most 20 x cat, FOSSIL at most 10 x cat with the sysop screen drawn; "
                "lower still without it\n");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
