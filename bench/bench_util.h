// Small pieces the benchmark programs share: a process's CPU and wake-ups
// read from /proc, percentiles, a door directory, and reference processes
// that wake at a fixed period.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline double seconds_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// What the scheduler counted for every thread of a process: time on the
// processor (exact, from schedstat) and voluntary context switches (each
// one a wait the process gave up the processor for, so its wake-ups).
struct Usage {
    double cpu = 0;
    long long wakes = 0;
    long long involuntary = 0;
};

inline Usage usage_of(pid_t pid) {
    Usage u;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::ifstream sched(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (sched >> ns) u.cpu += static_cast<double>(ns) / 1e9;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakes += std::atoll(line.c_str() + 24);
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) u.involuntary += std::atoll(line.c_str() + 27);
        }
    }
    return u;
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

inline double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A fresh copy of the example door directory under /tmp.
inline fs::path make_door_directory() {
    char pattern[] = "/tmp/mqbench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    const fs::path dir = pattern;
    fs::copy(EXAMPLES_DIR, dir, fs::copy_options::recursive);
    return dir;
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// DOOR.SYS for JOHN DOE on COM2 at 2400 bit/s, with or without ANSI, with
// `minutes` left.
inline std::string door_sys(bool ansi, int minutes = 45) {
    std::vector<std::string> lines(36, "0");
    lines[0] = "COM2:";
    lines[1] = "2400";
    lines[9] = "JOHN DOE";
    lines[14] = "20";
    lines[17] = std::to_string(minutes * 60);
    lines[18] = std::to_string(minutes);
    lines[19] = ansi ? "GR" : "NG";
    lines[35] = "Johnny";
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// A child that does nothing but wait `period_ms` at a time in poll() on a
// pipe nobody writes: the least a process can do that wakes at that period.
// Killed with SIGKILL by whoever started it.
inline pid_t start_waker(int period_ms) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            ::poll(&p, 1, period_ms);
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return pid;
}

inline void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace bench
