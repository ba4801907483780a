// What the built door costs while nobody types, and how quickly it answers
// when somebody does, all measured in one run:
//
//   idle:     every door at once, each waiting at its prompt (on every form
//             of caller line, with the sysop's screen on COM2, in a local
//             call) or in sysop chat (split screen and line chat): wake-ups
//             (voluntary context switches) per second and CPU in % of a
//             core, beside a process that wakes once a second and one that
//             wakes at every BIOS tick, measured in the same window; and
//             the moments the sysop's screen was written (the status bar).
//   syscalls: (--strace, when strace is installed) the system calls each
//             idle door makes per second, TIOCGWINSZ among them.
//   latency:  key to echo, median and 99th percentile, a byte typed on the
//             caller's line to its echo there (UART and FOSSIL), and a key
//             typed on the sysop's terminal to its echo on that screen.
//   timing:   the RIPscrip probe's wait as the caller sees it; with --long
//             also the time limit (a caller with one minute left) and the
//             inactivity limit, each from the door's start to its exit.
//
//   idle_cost_bench [--idle-seconds=N] [--keys=N] [--strace] [--long]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/caller_line.h"
#include "tests/support/door_line.h"
#include "tests/support/pty_screen.h"

namespace {

namespace fs = std::filesystem;

const std::string prompt = "Do You Want to Add a New Message";
const std::string f10 = "\x1b[21~";
const char* const node_config = "GAP\r\nNODE1\r\nTest BBS\r\nSysop\r\n0\r\nY\r\n10\r\n10\r\n20\r\nF\r\nMARQUEL2.DAT\r\n";
constexpr int start_ms = 15000;

// When bytes arrived from a door: (seconds, total received by then).
struct Arrival {
    double at;
    std::size_t total;
};

// One door: on a caller line of some form with no console (DoorOnLine), or
// with the sysop's screen on a pty (PtyScreen) and, unless the call is
// local, the caller on a pty of its own.
struct Session {
    std::string name;
    fs::path dir;
    std::unique_ptr<test::DoorOnLine> line;
    std::unique_ptr<test::PtyScreen> sysop;
    std::unique_ptr<test::CallerLine> caller;
    std::vector<Arrival> arrivals;  // on the caller's line
    std::vector<double> screen_writes;
    std::size_t screen_seen = 0;
    double started = 0;

    pid_t pid() const { return line ? line->pid() : sysop->child(); }
    std::string line_received() const {
        if (line) return line->received();
        return caller ? caller->received() : std::string();
    }
    void pump(double origin) {
        const std::size_t before = line_received().size();
        if (line) line->pump(0);
        if (caller) caller->pump(0);
        if (sysop) {
            sysop->pump(0);
            if (sysop->output().size() != screen_seen) {
                screen_seen = sysop->output().size();
                screen_writes.push_back(bench::seconds_now() - origin);
            }
        }
        const std::size_t after = line_received().size();
        if (after != before) arrivals.push_back({bench::seconds_now(), after});
    }
    bool at_prompt() const {
        if (sysop && !caller) return sysop->contains(prompt);
        return line_received().find(prompt) != std::string::npos;
    }
};

fs::path door_directory(bool ansi, int minutes = 45) {
    fs::path dir = bench::make_door_directory();
    if (dir.empty()) return dir;
    bench::write_file(dir / "NODE1.CFG", node_config);
    bench::write_file(dir / "NODE1" / "DOOR.SYS", bench::door_sys(ansi, minutes));
    return dir;
}

std::unique_ptr<Session> on_line(const test::LineFormInfo& f, bool ansi = true, int minutes = 45) {
    auto s = std::make_unique<Session>();
    s->name = f.name;
    s->dir = door_directory(ansi, minutes);
    s->line = std::make_unique<test::DoorOnLine>();
    s->started = bench::seconds_now();
    if (!s->line->start(MARQUEL2_BINARY, s->dir.string(), f.form, {"NODE1.CFG"})) return nullptr;
    return s;
}

std::unique_ptr<Session> with_sysop(const std::string& name, bool ansi, bool local, int minutes = 45) {
    auto s = std::make_unique<Session>();
    s->name = name;
    s->dir = door_directory(ansi, minutes);
    s->sysop = std::make_unique<test::PtyScreen>();
    test::SpawnOptions options;
    options.cwd = s->dir.string();
    std::vector<std::string> argv = {MARQUEL2_BINARY};
    if (!local) {
        s->caller = std::make_unique<test::CallerLine>(test::CallerLine::Kind::pty);
        argv.push_back("--com2=" + s->caller->pty_path());
    }
    // A local caller has security 0: the example's configuration for it
    // lets everyone in.
    argv.push_back(local ? "MARQUEL1.CFG" : "NODE1.CFG");
    if (local) argv.push_back("LOCAL");
    s->started = bench::seconds_now();
    if (!s->sysop->spawn(argv, options)) return nullptr;
    return s;
}

void pump_all(std::vector<std::unique_ptr<Session>>& sessions, double origin) {
    for (auto& s : sessions) s->pump(origin);
}

// Pumps everything for `seconds`, a millisecond at a time.
void pump_for(std::vector<std::unique_ptr<Session>>& sessions, double seconds, double origin) {
    const double until = bench::seconds_now() + seconds;
    while (bench::seconds_now() < until) {
        pump_all(sessions, origin);
        ::usleep(1000);
    }
}

// Waits until `done` holds, pumping everything; false after `ms`.
template <typename Done>
bool pump_until(std::vector<std::unique_ptr<Session>>& sessions, Done done, int ms) {
    const double until = bench::seconds_now() + ms / 1000.0;
    while (bench::seconds_now() < until) {
        pump_all(sessions, 0);
        if (done()) return true;
        ::usleep(1000);
    }
    return done();
}

// The seconds from the RIPscrip query's arrival on the line to the next
// byte after it (the door's wait for an answer nobody gives); -1 without it.
double rip_wait(const Session& s) {
    const std::string r = s.line_received();
    const std::size_t query = r.find("\x1b[!");
    if (query == std::string::npos) return -1;
    const std::size_t probe_end = query + 3 + 9;  // the query and its erasure
    double seen = -1, next = -1;
    for (const Arrival& a : s.arrivals) {
        if (seen < 0 && a.total > query) seen = a.at;
        if (a.total > probe_end) {
            next = a.at;
            break;
        }
    }
    return seen >= 0 && next >= 0 ? next - seen : -1;
}

// System calls of `pid` and its threads for `seconds`, by name, with the
// count of TIOCGWINSZ ioctls under "ioctl TIOCGWINSZ".
std::map<std::string, long> strace_counts(pid_t pid, int seconds, const fs::path& out) {
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        const std::string p = std::to_string(pid);
        ::execlp("strace", "strace", "-f", "-qq", "-o", out.c_str(), "-p", p.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::sleep(static_cast<unsigned>(seconds));
    ::kill(tracer, SIGINT);
    ::waitpid(tracer, nullptr, 0);
    std::map<std::string, long> counts;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of("0123456789 ");
        if (at == std::string::npos) continue;
        const std::size_t paren = line.find('(', at);
        if (paren == std::string::npos || line.compare(at, 1, "<") == 0) continue;
        const std::string name = line.substr(at, paren - at);
        ++counts[name];
        if (name == "ioctl" && line.find("TIOCGWINSZ") != std::string::npos) ++counts["ioctl TIOCGWINSZ"];
    }
    return counts;
}

void print_latency(const char* what, const std::vector<double>& us) {
    if (us.empty()) {
        std::printf("  %-44s no echo came\n", what);
        return;
    }
    std::printf("  %-44s %6zu keys  median %7.0f us  p99 %7.0f us  max %7.0f us\n", what, us.size(),
                bench::percentile(us, 0.5), bench::percentile(us, 0.99), bench::percentile(us, 1.0));
}

// Brings `s` from its prompt to the first line of a new post, where typed
// characters echo; false when it does not get there.
bool to_post_editor(Session& s) {
    const auto received = [&] { return s.line_received(); };
    const std::size_t from = received().size();
    const auto type = [&](const std::string& k) {
        if (s.line) s.line->send(k);
        else s.caller->type(k);
    };
    type("Y");
    const auto seen = [&](const char* text) { return received().find(text, from) != std::string::npos; };
    const auto wait = [&](const auto& done) {
        const double until = bench::seconds_now() + 5;
        while (bench::seconds_now() < until) {
            s.pump(0);
            if (done()) return true;
            ::usleep(1000);
        }
        return false;
    };
    if (!wait([&] { return seen("(Y/n)") || seen(" 1: "); })) return false;
    if (!seen(" 1: ")) type("n");  // no alias
    return wait([&] { return seen(" 1: "); });
}

// Types `count` keys one by one at random gaps (so each finds the door in
// its wait), each 'a' then a backspace, and times each key's echo: on the
// caller's line, or (sysop) the first update of the sysop's screen.
std::vector<double> echo_latency(Session& s, int count, bool sysop_side) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap_ms(5, 30);
    std::vector<double> us;
    for (int i = 0; i < count; ++i) {
        for (const char key : {'a', '\b'}) {
            const std::string echo = key == 'a' ? "a" : "\b \b";
            ::usleep(static_cast<unsigned>(gap_ms(random) * 1000));
            s.pump(0);
            const std::size_t from = sysop_side ? s.sysop->output().size() : s.line_received().size();
            const double t0 = bench::seconds_now();
            const std::string k(1, key);
            if (sysop_side) s.sysop->type(k);
            else if (s.line) s.line->send(k);
            else s.caller->type(k);
            bool got = false;
            while (bench::seconds_now() - t0 < 2) {
                if (sysop_side) {
                    s.sysop->pump(1);
                    // The screen is drawn by cursor moves and cells, not
                    // by the echo's bytes: its first update counts.
                    if (s.sysop->output().size() > from) got = true;
                    if (s.caller) s.caller->pump(0);
                } else {
                    if (s.line) s.line->pump(1);
                    else s.caller->pump(1);
                    if (s.line_received().find(echo, from) != std::string::npos) got = true;
                    if (s.sysop) s.sysop->pump(0);
                }
                if (got) break;
            }
            if (!got) return us;
            us.push_back((bench::seconds_now() - t0) * 1e6);
        }
    }
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    int idle_seconds = 10;
    int keys = 200;
    bool with_strace = false;
    bool long_run = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--idle-seconds=", 0) == 0) idle_seconds = std::max(1, std::atoi(a.c_str() + 15));
        else if (a.rfind("--keys=", 0) == 0) keys = std::max(1, std::atoi(a.c_str() + 7));
        else if (a == "--strace") with_strace = true;
        else if (a == "--long") long_run = true;
        else {
            std::fprintf(stderr, "usage: %s [--idle-seconds=N] [--keys=N] [--strace] [--long]\n", argv[0]);
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);

    // Every door at once; the line forms without a console, then the ones
    // with the sysop's screen.
    std::vector<std::unique_ptr<Session>> sessions;
    for (const auto& f : test::all_line_forms()) sessions.push_back(on_line(f));
    sessions.push_back(with_sysop("com2=pty, sysop screen", true, false));
    sessions.push_back(with_sysop("local call, sysop screen", true, true));
    sessions.push_back(with_sysop("split chat (F10, ANSI)", true, false));
    sessions.push_back(with_sysop("line chat (F10, no ANSI)", false, false));
    for (const auto& s : sessions) {
        if (!s) {
            std::fprintf(stderr, "a door did not start\n");
            return 1;
        }
    }
    Session& com_sysop = *sessions[sessions.size() - 4];
    Session& local = *sessions[sessions.size() - 3];
    Session& split = *sessions[sessions.size() - 2];
    Session& line_chat = *sessions[sessions.size() - 1];
    bool name_typed = false;
    const bool all_ready = pump_until(
        sessions,
        [&] {
            if (!name_typed && local.sysop->contains("Please enter your name")) {
                local.sysop->type("SYSOP\r");
                name_typed = true;
            }
            bool all = true;
            for (const auto& s : sessions) all = all && s->at_prompt();
            return all;
        },
        start_ms);
    if (!all_ready) {
        for (const auto& s : sessions) {
            if (!s->at_prompt()) {
                std::fprintf(stderr, "%s: no prompt; the sysop's screen:\n%s\n", s->name.c_str(),
                             s->sysop ? s->sysop->screen_text().c_str() : "");
            }
        }
        return 1;
    }
    split.sysop->type(f10);
    line_chat.sysop->type(f10);
    if (!pump_until(
            sessions,
            [&] {
                return split.sysop->contains("[ Chat Mode ]") && line_chat.sysop->contains("Chat mode entered");
            },
            5000)) {
        std::fprintf(stderr, "chat did not start\n");
        return 1;
    }
    pump_for(sessions, 1.5, 0);  // everything sent, the doors in their waits

    // The idle window.
    for (auto& s : sessions) s->screen_writes.clear();
    const pid_t once_a_second = bench::start_waker(1000);
    const pid_t every_tick = bench::start_waker(55);
    const double origin = bench::seconds_now();
    std::vector<bench::Usage> before;
    for (const auto& s : sessions) before.push_back(bench::usage_of(s->pid()));
    const bench::Usage second0 = bench::usage_of(once_a_second), tick0 = bench::usage_of(every_tick);
    while (bench::seconds_now() - origin < idle_seconds) {
        pump_all(sessions, origin);
        ::usleep(20000);
    }
    const double wall = bench::seconds_now() - origin;
    const bench::Usage second1 = bench::usage_of(once_a_second), tick1 = bench::usage_of(every_tick);
    std::vector<bench::Usage> after;
    for (const auto& s : sessions) after.push_back(bench::usage_of(s->pid()));
    bench::stop(once_a_second);
    bench::stop(every_tick);

    std::printf("idle, all at once for %.1f s (wakes = voluntary context switches, CPU on the processor)\n", wall);
    std::printf("  %-40s %10s %12s   %s\n", "door waiting", "wakes/s", "CPU % core", "sysop screen written at (s)");
    const auto row = [&](const std::string& name, const bench::Usage& a, const bench::Usage& b,
                         const std::vector<double>* writes) {
        std::printf("  %-40s %10.2f %12.4f", name.c_str(), static_cast<double>(b.wakes - a.wakes) / wall,
                    100.0 * (b.cpu - a.cpu) / wall);
        if (writes != nullptr) {
            std::printf("   ");
            double last = -1;
            for (const double t : *writes) {
                if (t - last > 0.5) std::printf(" %.1f", t);  // one update, not its pieces
                last = t;
            }
            if (writes->empty()) std::printf(" never");
        }
        std::printf("\n");
    };
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const Session& s = *sessions[i];
        const std::string name = s.line ? "at the prompt, " + s.name + ", no console" : s.name;
        row(name, before[i], after[i], s.sysop ? &s.screen_writes : nullptr);
    }
    row("reference: wakes once a second", second0, second1, nullptr);
    row("reference: wakes every tick (55 ms)", tick0, tick1, nullptr);
    std::printf("  goal: about 1 wake/s and at most 0.02 %% of a core everywhere, chat included\n");
    std::fflush(stdout);

    if (with_strace) {
        const int trace_seconds = std::max(2, idle_seconds / 2);
        std::printf("system calls per second while idle (strace -f, %d s each, all at once; clock_gettime is\n"
                    "served by the vDSO and never shows here)\n",
                    trace_seconds);
        std::vector<std::map<std::string, long>> counts(sessions.size());
        std::vector<std::thread> tracers;
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            tracers.emplace_back([&, i] {
                counts[i] = strace_counts(sessions[i]->pid(), trace_seconds, sessions[i]->dir / "strace.out");
            });
        }
        pump_for(sessions, trace_seconds + 1, 0);
        for (auto& t : tracers) t.join();
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            std::printf("  %-28s", sessions[i]->name.c_str());
            long total = 0;
            for (const auto& [name, n] : counts[i]) {
                if (name != "ioctl TIOCGWINSZ") total += n;
            }
            std::printf(" all %7.1f |", static_cast<double>(total) / trace_seconds);
            for (const auto& [name, n] : counts[i]) {
                std::printf(" %s %.1f", name.c_str(), static_cast<double>(n) / trace_seconds);
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }

    // Timing that must not change.
    std::printf("RIPscrip probe (caller without ANSI, 2400 bit/s, no answer): query to the next byte %.3f s\n",
                rip_wait(line_chat));

    // Key to echo.
    std::printf("key to echo, in the first line of a new post (keys at random gaps of 5-30 ms):\n");
    Session* fossil_tcp = nullptr;
    for (auto& s : sessions) {
        if (s->line && s->name == "fossil=tcp") fossil_tcp = s.get();
    }
    if (to_post_editor(com_sysop)) {
        print_latency("caller's line, com2=pty (UART):", echo_latency(com_sysop, keys, false));
        print_latency("sysop's terminal to its screen, com2=pty:", echo_latency(com_sysop, keys, true));
    } else {
        std::printf("  com2=pty: the post editor did not come\n");
    }
    if (fossil_tcp != nullptr && to_post_editor(*fossil_tcp)) {
        print_latency("caller's line, fossil=tcp:", echo_latency(*fossil_tcp, keys, false));
    } else {
        std::printf("  fossil=tcp: the post editor did not come\n");
    }
    std::printf("  goal: within a millisecond\n");
    std::fflush(stdout);

    for (auto& s : sessions) {
        if (s->line) s->line.reset();
        s->caller.reset();
        s->sysop.reset();
        std::error_code ec;
        fs::remove_all(s->dir, ec);
    }
    sessions.clear();

    if (long_run) {
        // A caller with one minute left, and one who never types: each door
        // left alone at its prompt until it ends the call.
        std::vector<std::unique_ptr<Session>> limits;
        limits.push_back(with_sysop("time limit (one minute left)", true, false, 1));
        limits.push_back(with_sysop("inactivity limit", true, false, 45));
        for (const auto& s : limits) {
            if (!s) return 1;
        }
        std::vector<double> ended(limits.size(), -1);
        const double until = bench::seconds_now() + 400;
        while (bench::seconds_now() < until) {
            bool all = true;
            for (std::size_t i = 0; i < limits.size(); ++i) {
                if (ended[i] >= 0) continue;
                all = false;
                limits[i]->pump(limits[i]->started);
                siginfo_t info{};
                // Not reaped here: the session's own wait does that.
                if (::waitid(P_PID, static_cast<id_t>(limits[i]->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == limits[i]->pid()) {
                    ended[i] = bench::seconds_now() - limits[i]->started;
                }
            }
            if (all) break;
            ::usleep(5000);
        }
        std::printf("call limits, a door left alone at its prompt (com2=pty, sysop screen), from its start:\n");
        for (std::size_t i = 0; i < limits.size(); ++i) {
            Session& l = *limits[i];
            const std::string r = l.line_received();
            const std::size_t at = r.find(prompt);
            double prompt_at = -1;
            for (const Arrival& a : l.arrivals) {
                if (at != std::string::npos && a.total > at) {
                    prompt_at = a.at - l.started;
                    break;
                }
            }
            std::printf("  %-30s prompt at %.2f s, exit at %.2f s\n", l.name.c_str(), prompt_at, ended[i]);
            // The status bar: the writes after the prompt, less those of
            // the call's end.
            std::printf("  %-30s sysop screen written at (s):", "");
            double last = -1;
            for (const double t : l.screen_writes) {
                if (t > prompt_at + 1 && t - last > 0.5) std::printf(" %.2f", t);
                last = t;
            }
            std::printf("\n");
            l.sysop->wait_exit(2000);
            std::error_code ec;
            fs::remove_all(l.dir, ec);
        }
    }
    return 0;
}
