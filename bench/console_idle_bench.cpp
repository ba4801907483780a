// The door's idle wait on the sysop's terminal, measured from outside: a
// child runs the machine with its sysop terminal on a pty and loops on
// con_key_waiting and mt_give_slice (the key wait of the door).
//
//   idle:    the CPU the child uses while it waits, in % of one core
//   latency: from a key written to the pty to con_key_waiting reporting it
//
//   console_idle_bench [IDLE-SECONDS [KEYS]]     (defaults 30 and 500)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/console/console.h"
#include "door/multitask/multitask.h"
#include "host/run.h"

namespace {

constexpr int report_fd = 3;

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double precise_cpu(clockid_t which) {
    timespec t{};
    ::clock_gettime(which, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The scheduler's tick-sampled user and system time, and the exact time on
// the processor (they differ much for a process that runs in short bursts).
struct Cpu {
    double user = 0, system = 0, exact = 0;
};

Cpu cpu_now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Cpu{seconds(u.ru_utime), seconds(u.ru_stime), precise_cpu(CLOCK_PROCESS_CPUTIME_ID)};
}

void report(const std::string& text) {
    if (::write(report_fd, text.data(), text.size()) < 0) std::_Exit(5);
}

// The key wait of the door's input routine.
int waiting_door(int, char**) {
    mt_detect();
    con_init();
    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_cursor_move(1, 1);
    con_write_string(1, 1, "waiting for a key");
    report("R");
    Cpu start = cpu_now();
    for (;;) {
        while (con_key_waiting() == 0) mt_give_slice();
        report("K");
        const int key = con_get_key();
        if (key == 's') start = cpu_now();  // the idle measurement starts now
        if (key == 'q') {
            char text[64];
            const Cpu end = cpu_now();
            std::snprintf(text, sizeof text, "%.6f %.6f %.6f\n", end.user - start.user, end.system - start.system,
                          end.exact - start.exact);
            report(text);
            return 0;
        }
    }
}

struct Child {
    int master = -1;
    int reports = -1;
    pid_t pid = -1;
};

Child start_child() {
    Child c;
    int slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&c.master, &slave, nullptr, nullptr, &ws) != 0) std::abort();
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::abort();
    c.pid = ::fork();
    if (c.pid == 0) {
        ::close(c.master);
        ::close(pipe_fds[0]);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::dup2(pipe_fds[1], report_fd);
        ::setenv("TERM", "xterm-256color", 1);
        char name[] = "console_idle_bench";
        char* argv[] = {name, nullptr};
        std::_Exit(host::run_program(1, argv, {"console_idle_bench", ""}, waiting_door));
    }
    ::close(slave);
    ::close(pipe_fds[1]);
    c.reports = pipe_fds[0];
    return c;
}

// Reads the pty so the child never blocks on its screen output.
void drain(int master) {
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        if (::read(master, buffer, sizeof buffer) <= 0) return;
    }
}

char read_report(const Child& c) {
    for (;;) {
        drain(c.master);
        pollfd p{c.reports, POLLIN, 0};
        if (::poll(&p, 1, 1000) > 0) {
            char ch = 0;
            if (::read(c.reports, &ch, 1) != 1) {
                std::fprintf(stderr, "the child went away\n");
                std::exit(1);
            }
            return ch;
        }
    }
}

void type(const Child& c, char key) {
    if (::write(c.master, &key, 1) != 1) std::abort();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int keys = argc > 2 ? std::atoi(argv[2]) : 500;
    Child c = start_child();
    if (read_report(c) != 'R') return 1;

    // Key latency: each key comes while the child sleeps in its wait.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> gap_ms(5, 30);
    std::vector<double> latency_us;
    for (int i = 0; i < keys; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms(random)));
        drain(c.master);
        const auto t0 = std::chrono::steady_clock::now();
        type(c, 'k');
        if (read_report(c) != 'K') return 1;
        const auto t1 = std::chrono::steady_clock::now();
        latency_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }

    // Idle CPU: nothing typed for idle_seconds. Meanwhile this process does
    // the least a program can that wakes at every tick: a poll on a pty
    // with the tick as its timeout, the floor for the figure above.
    type(c, 's');
    if (read_report(c) != 'K') return 1;
    const auto wall0 = std::chrono::steady_clock::now();
    const double floor0 = precise_cpu(CLOCK_THREAD_CPUTIME_ID);
    int floor_master = -1, floor_slave = -1;
    if (::openpty(&floor_master, &floor_slave, nullptr, nullptr, nullptr) != 0) return 1;
    while (std::chrono::steady_clock::now() - wall0 < std::chrono::seconds(idle_seconds)) {
        pollfd p{floor_slave, POLLIN, 0};
        ::poll(&p, 1, 55);
    }
    const double floor_cpu = precise_cpu(CLOCK_THREAD_CPUTIME_ID) - floor0;
    type(c, 'q');
    if (read_report(c) != 'K') return 1;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::string cpu_text;
    for (char ch; (ch = read_report(c)) != '\n';) cpu_text += ch;
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    double user = 0, system = 0, exact = 0;
    std::sscanf(cpu_text.c_str(), "%lf %lf %lf", &user, &system, &exact);

    if (keys > 0) {
        std::printf("key latency over %d keys: median %.0f us, 90%% %.0f us, 99%% %.0f us, max %.0f us\n", keys,
                    percentile(latency_us, 0.5), percentile(latency_us, 0.9), percentile(latency_us, 0.99),
                    percentile(latency_us, 1.0));
    }
    std::printf("idle for %.1f s: %.4f s on the processor, %.4f %% of one core (tick-sampled: user %.4f s + "
                "system %.4f s = %.4f %%)\n",
                wall, exact, 100.0 * exact / wall, user, system, 100.0 * (user + system) / wall);
    std::printf("floor, a bare poll() per tick: %.4f s, %.4f %% of one core\n", floor_cpu, 100.0 * floor_cpu / wall);
    return 0;
}
