// How long the built door takes to end once the caller is gone: from the
// hang-up (end of file, SIGHUP, SIGTERM) to the door's exit, on each form
// of caller line, with the door idle at its prompt and with its output
// held by XOFF while more than its receive buffer holds was typed. The
// shut-down itself pauses one second before it closes the port.
//
//   hangup_bench [--runs=N]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/door_line.h"
#include "tests/support/real_time.h"

namespace {

namespace fs = std::filesystem;
using test::DoorOnLine;

const std::string prompt = "Do You Want to Add a New Message";
constexpr int give_up_ms = 20000;

fs::path make_door_directory() {
    char pattern[] = "/tmp/mqbench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    const fs::path dir = pattern;
    fs::copy(EXAMPLES_DIR, dir, fs::copy_options::recursive);
    return dir;
}

struct HangUp {
    const char* name;
    int sig;  // 0: end of file
};

// Milliseconds from the hang-up to the exit; -1 when the door did not end
// within give_up_ms (or did not start).
double one_run(const fs::path& dir, test::LineForm form, const HangUp& h, bool held) {
    DoorOnLine door;
    if (!door.start(MARQUEL2_BINARY, dir.string(), form, {"NODE1.CFG"}) || !door.wait_for(prompt, 10000)) return -1;
    if (held) {
        door.send("\x13");
        door.stop_reading();
        std::string keys;
        for (int i = 0; i < 6; ++i) keys += "D\r";
        door.send(keys + std::string(6000, 'x'));
        door.pump(300);
    }
    const int64_t at = test::ms_now();
    if (h.sig == 0) door.hang_up();
    else door.signal(h.sig);
    if (door.wait_exit(give_up_ms) < 0) return -1;
    return static_cast<double>(door.ended_ms() - at);
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(a.c_str() + 7));
        } else {
            std::fprintf(stderr, "usage: %s [--runs=N]\n", argv[0]);
            return 2;
        }
    }
    const fs::path dir = make_door_directory();
    if (dir.empty()) return 1;
    const HangUp hang_ups[] = {{"end of file", 0}, {"SIGHUP", SIGHUP}, {"SIGTERM", SIGTERM}};
    std::printf("hang-up to exit, %d runs each (the shut-down pauses 1000 ms; goal: about a second)\n", runs);
    std::printf("%-14s %-12s %-32s %10s %10s\n", "line", "hang-up", "door", "median ms", "max ms");
    bool all_ended = true;
    for (const auto& f : test::all_line_forms()) {
        for (const HangUp& h : hang_ups) {
            for (const bool held : {false, true}) {
                std::vector<double> times;
                bool ended = true;
                for (int r = 0; r < runs && ended; ++r) {
                    const double t = one_run(dir, f.form, h, held);
                    if (t < 0) ended = false;
                    else times.push_back(t);
                }
                const char* state = held ? "held by XOFF, receive buffer full" : "idle at the prompt";
                if (!ended) {
                    std::printf("%-14s %-12s %-32s %10s %10s\n", f.name, h.name, state, "never", "-");
                    all_ended = false;
                    continue;
                }
                std::printf("%-14s %-12s %-32s %10.1f %10.1f\n", f.name, h.name, state, median(times),
                            *std::max_element(times.begin(), times.end()));
                std::fflush(stdout);
            }
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return all_ended ? 0 : 1;
}
