// The built door as a BBS runs it, measured: CPU while it waits at its
// prompt (beside what a bare wake at every tick costs on this machine), the
// time from exec to the last byte of the prompt on the caller's line, and
// its peak memory. A DOOR.SYS call on COM2 over a pty, the sysop's
// terminal on another pty.
//
//   door_bench [--idle-seconds=N] [--runs=N] [--door-option=OPTION]...
//
// --door-option passes a machine option to the door (--console=none, say,
// to see what the sysop's screen costs).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/caller_line.h"
#include "tests/support/pty_screen.h"

namespace {

namespace fs = std::filesystem;

const std::string prompt = "Do You Want to Add a New Message (y/N/d <To Delete Data File>)? ";

double seconds_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// CPU time of a process in seconds (scheduler accounting, nanoseconds).
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    if (in >> ns) return static_cast<double>(ns) / 1e9;
    // Without schedstat: user and system time in clock ticks.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14 || i == 15) ticks += std::stoull(f);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A /proc/PID/status figure in kB (VmHWM, VmRSS).
long status_kb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

std::vector<std::string> door_options;

struct Door {
    std::unique_ptr<test::PtyScreen> sysop;
    std::unique_ptr<test::CallerLine> caller;
    double started = 0;

    bool start(const fs::path& dir) {
        sysop = std::make_unique<test::PtyScreen>();
        caller = std::make_unique<test::CallerLine>(test::CallerLine::Kind::pty);
        test::SpawnOptions options;
        options.cwd = dir.string();
        started = seconds_now();
        std::vector<std::string> argv = {MARQUEL2_BINARY, "--com2=" + caller->pty_path()};
        argv.insert(argv.end(), door_options.begin(), door_options.end());
        argv.push_back("NODE1.CFG");
        return sysop->spawn(argv, options);
    }
    // Seconds from exec to the prompt's last byte on the caller's line.
    double wait_prompt() {
        const double deadline = seconds_now() + 10;
        while (seconds_now() < deadline) {
            const std::string& r = caller->received();
            if (r.size() >= prompt.size() && r.compare(r.size() - prompt.size(), prompt.size(), prompt) == 0) {
                return seconds_now() - started;
            }
            caller->pump(5);
            sysop->pump(0);
        }
        return -1;
    }
    void kill() {
        ::kill(sysop->child(), SIGKILL);
        sysop->wait_exit(5000);
    }
};

fs::path make_door_directory() {
    char pattern[] = "/tmp/mqbench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    const fs::path dir = pattern;
    fs::copy(EXAMPLES_DIR, dir, fs::copy_options::recursive);
    return dir;
}

// The least a process can do that wakes at every tick: a poll() on an idle
// pty with the tick as its timeout, for `seconds`. Its CPU in seconds: the
// floor under the door's idle figure on this machine.
double floor_cpu(double seconds) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    timespec t0{}, t1{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    const double until = seconds_now() + seconds;
    while (seconds_now() < until) {
        pollfd p{slave, POLLIN, 0};
        ::poll(&p, 1, 55);
    }
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    ::close(master);
    ::close(slave);
    return static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e9;
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
    int idle_seconds = 30;
    int runs = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--idle-seconds=", 0) == 0) idle_seconds = std::atoi(a.c_str() + 15);
        else if (a.rfind("--runs=", 0) == 0) runs = std::atoi(a.c_str() + 7);
        else if (a.rfind("--door-option=", 0) == 0) door_options.push_back(a.substr(14));
        else {
            std::fprintf(stderr, "usage: %s [--idle-seconds=N] [--runs=N] [--door-option=OPTION]...\n", argv[0]);
            return 2;
        }
    }
    const fs::path dir = make_door_directory();
    if (dir.empty()) return 1;

    // Exec to prompt.
    std::vector<double> latencies;
    for (int i = 0; i < runs; ++i) {
        Door door;
        if (!door.start(dir)) return 1;
        const double t = door.wait_prompt();
        door.kill();
        if (t < 0) {
            std::fprintf(stderr, "run %d: no prompt\n", i + 1);
            return 1;
        }
        latencies.push_back(t * 1000);
    }
    std::printf("exec to the last byte of the prompt (DOOR.SYS call, COM2 on a pty), %d runs:\n", runs);
    std::printf("  median %.2f ms, min %.2f ms, max %.2f ms  (goal: median below 20 ms)\n", median(latencies),
                *std::min_element(latencies.begin(), latencies.end()),
                *std::max_element(latencies.begin(), latencies.end()));

    // Idle at the prompt, then peak memory.
    Door door;
    if (!door.start(dir) || door.wait_prompt() < 0) return 1;
    const pid_t pid = door.sysop->child();
    const double settle_until = seconds_now() + 1;
    while (seconds_now() < settle_until) {
        door.caller->pump(50);
        door.sysop->pump(0);
    }
    const double cpu0 = cpu_seconds(pid);
    const double t0 = seconds_now();
    double floor_used = 0;
    std::thread floor([&] { floor_used = floor_cpu(idle_seconds); });
    while (seconds_now() - t0 < idle_seconds) {
        door.caller->pump(200);
        door.sysop->pump(0);
    }
    const double used = cpu_seconds(pid) - cpu0;
    const double wall = seconds_now() - t0;
    floor.join();
    std::printf("idle at the prompt for %.1f s: %.4f s of CPU = %.4f %% of one core  (goal: below 0.05 %%)\n", wall,
                used, 100.0 * used / wall);
    std::printf("  floor meanwhile, a bare poll() per tick on an idle pty: %.4f s = %.4f %% of one core\n", floor_used,
                100.0 * floor_used / wall);
    const long hwm = status_kb(pid, "VmHWM");
    const long rss = status_kb(pid, "VmRSS");
    door.caller->type("N");
    door.sysop->wait_exit(5000);
    std::printf("peak memory (VmHWM): %.2f MB, resident at the prompt %.2f MB  (goal: below 10 MB)\n", hwm / 1024.0,
                rss / 1024.0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
