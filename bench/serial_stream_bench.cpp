// Streams 1 MB through com_putc to a pty that another process drains, and
// `cat` writing the same bytes to the same kind of pty, side by side: the
// CPU each spends per MB and their ratio.
//
//   serial_stream_bench [RUNS]
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/serial/serial.h"
#include "host/dos_files.h"
#include "host/event_loop.h"
#include "host/line.h"
#include "host/real_clock.h"
#include "pc/devices.h"
#include "pc/host/boot.h"
#include "pc/host/services.h"
#include "pc/machine.h"

namespace {

// Both sides depend on this one size: payload() builds this many bytes, and cat_run tells its
// reader to expect the same number.
constexpr std::size_t megabyte = 1 << 20;

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// System time counts as well as user time, because much of the cost of writing to a pty is spent
// in the kernel.
double cpu_of(const rusage& u) { return seconds(u.ru_utime) + seconds(u.ru_stime); }

// RUSAGE_SELF leaves child processes out, so the work of the draining reader is not charged to the
// door.
double self_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpu_of(u);
}

std::vector<uint8_t> payload() {
    std::vector<uint8_t> bytes(megabyte);
    // Cycles through printable ASCII: i = 0 gives a space (32), i = 94 gives '~' (126), and i = 95
    // wraps to a space again. No control bytes or line ends occur.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(' ' + i % 95);
    return bytes;
}

// A pty whose master side a child process drains until `expected` bytes came.
struct DrainedPty {
    int master = -1;
    int slave = -1;
    std::string slave_path;
    pid_t reader = -1;

    // The slave is made raw before the fork and before anything is written, so the terminal layer
    // translates no output and the byte count can be compared exactly. `expected` must match what
    // the writer sends, since the count is what normally ends the reader's loop.
    explicit DrainedPty(std::size_t expected) {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
        slave_path = name;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        reader = fork();
        if (reader == 0) {
            ::close(slave);
            std::vector<char> buffer(65536);
            std::size_t got = 0;
            while (got < expected) {
                const ssize_t n = ::read(master, buffer.data(), buffer.size());
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            // _Exit skips the exit handlers and stdio buffers inherited from the parent, so
            // pending output is not printed twice. The status carries the verdict to finish().
            std::_Exit(got == expected ? 0 : 1);
        }
    }
    // Waits for the reader before closing either side, so bytes still queued in the pty are not
    // lost. Call it once per object, as it reaps the child and closes both descriptors.
    bool finish() {
        int status = 0;
        waitpid(reader, &status, 0);
        ::close(master);
        ::close(slave);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

struct Result {
    double cpu = 0;
    double wall = 0;
};

Result door_run(const std::vector<uint8_t>& bytes, bool fossil) {
    DrainedPty pty(bytes.size());
    auto line = host::make_line("COM1", pty.slave_path);
    pc::HostServices& services = pc::host_services();
    // The line goes to one back end and the other gets null, so the same com_putc loop measures
    // either path. Index 0 pairs with port 1 below.
    services.fossil = fossil ? line.get() : nullptr;
    services.com[0] = fossil ? nullptr : line.get();
    pc::boot(pc::MachineConfig{}, services);
    call_reset();
    com_reset();
    call_context.port = 1;
    call_context.baud = 115200;
    com_detect_fossil();
    com_open(1);
    com_set_port(115200, 8, 0, 1);

    const auto wall_start = std::chrono::steady_clock::now();
    // Booting and opening the port come before this reading and are not counted; the idle call,
    // the close and the line's final drain are.
    const double cpu_start = self_cpu();
    for (const uint8_t b : bytes) com_putc(b);
    pc::machine_idle(0);  // the door's next wait: everything gathered goes out
    com_close();
    line.reset();  // drains what is left
    Result r;
    r.cpu = self_cpu() - cpu_start;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    if (!pty.finish()) std::fprintf(stderr, "door run: the reader did not get every byte\n");
    return r;
}

Result cat_run(const std::string& file) {
    DrainedPty pty(megabyte);
    const auto wall_start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(pty.slave, 1);
        execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so the reader's CPU stays out. The figure
    // includes starting cat, not just its copying.
    wait4(pid, &status, 0, &usage);
    Result r;
    r.cpu = cpu_of(usage);
    if (!pty.finish()) std::fprintf(stderr, "cat run: the reader did not get every byte\n");
    // Read after finish(), so wall time here also covers the reader taking the last bytes.
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    return r;
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
    // Zero, negative or non-numeric arguments become 1, so the medians have at least one sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    static host::RealClock real_clock;
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char dir_pattern[] = "/tmp/mqbench.XXXXXX";
    const std::string dir = mkdtemp(dir_pattern);
    if (chdir(dir.c_str()) != 0) return 1;
    static host::DosFiles files;
    // The first boot binds the machine to this record; later ones reuse it.
    static pc::HostServices& services = *new pc::HostServices;  // read up to the process's end
    services.clock = &real_clock;
    services.files = &files;
    services.wait = &host::event_loop();
    pc::boot(pc::MachineConfig{}, services);

    const std::vector<uint8_t> bytes = payload();
    const std::string file = dir + "/payload";
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    std::vector<double> uart_cpu, uart_wall, fossil_cpu, fossil_wall, cat_cpu, cat_wall;
    // The three variants take turns within each round, so a slow spell on the host is spread over
    // them instead of hitting one.
    for (int i = 0; i < runs; ++i) {
        const Result u = door_run(bytes, false);
        const Result c = cat_run(file);
        const Result fo = door_run(bytes, true);
        uart_cpu.push_back(u.cpu);
        uart_wall.push_back(u.wall);
        cat_cpu.push_back(c.cpu);
        cat_wall.push_back(c.wall);
        fossil_cpu.push_back(fo.cpu);
        fossil_wall.push_back(fo.wall);
    }
    std::remove(file.c_str());
    rmdir(dir.c_str());

    const double cat_ms = median(cat_cpu) * 1000;
    std::printf("1 MB to a drained pty, median of %d runs (CPU = user + system)\n", runs);
    std::printf("%-26s %12s %12s %10s\n", "", "CPU ms/MB", "wall ms/MB", "CPU x cat");
    const auto row = [&](const char* name, const std::vector<double>& cpu, const std::vector<double>& wall) {
        const double ms = median(cpu) * 1000;
        // The payload is 1 MB, so milliseconds per run are already milliseconds per MB: medians of
        // 0.030 s and 0.002 s for cat print 30.0 and a ratio of 15.0. A cat median of zero prints
        // 0.0 instead of dividing.
        std::printf("%-26s %12.1f %12.1f %10.1f\n", name, ms, median(wall) * 1000, cat_ms > 0 ? ms / cat_ms : 0.0);
    };
    row("com_putc, UART back end", uart_cpu, uart_wall);
    row("com_putc, FOSSIL back end", fossil_cpu, fossil_wall);
    row("cat", cat_cpu, cat_wall);
    return 0;
}
