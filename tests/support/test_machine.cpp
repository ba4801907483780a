#include "tests/support/test_machine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pc/dos.h"
#include "pc/machine.h"

namespace test {
namespace {

int capture_fd = -1;

class PipeConsole final : public pc::TextConsole {
public:
    explicit PipeConsole(pc::TextConsole* input) : input_(input) {}
    void write(std::string_view cp437) override {
        std::size_t done = 0;
        while (done < cp437.size()) {
            const ssize_t n = ::write(capture_fd, cp437.data() + done, cp437.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    bool read_line(std::string& line) override { return input_ != nullptr && input_->read_line(line); }

private:
    pc::TextConsole* input_;
};

pc::TextConsole* current_console = nullptr;

// One record for every test, emptied for each: what a test swaps in goes
// with the test.
pc::HostServices& test_services() {
    // Never destroyed: the machine reads it up to the process's end.
    static pc::HostServices* const services = new pc::HostServices;
    return *services;
}

[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace

void MachineTest::SetUp() {
    old_cwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/mqtest.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    dir = made;
    std::filesystem::current_path(dir);
    files = std::make_unique<host::DosFiles>();
    pc::HostServices& services = test_services();
    services = pc::HostServices{};
    services.clock = &clock;
    services.files = files.get();
    services.console = &console;
    services.wait = &no_wait;
    services.end = end_process;
    current_console = &console;
    pc::boot(pc::MachineConfig{}, services);
}

void MachineTest::TearDown() {
    // The services die with the fixture; a file a program left open is
    // closed later with none.
    test_services() = pc::HostServices{};
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    current_console = nullptr;
}

void MachineTest::map_drives(std::vector<host::DriveMap> drives) {
    files = std::make_unique<host::DosFiles>(std::move(drives));
    memory_files.reset();
    test_services().files = files.get();
}

void MachineTest::use_memory_files() {
    memory_files = std::make_unique<MemoryFiles>();
    test_services().files = memory_files.get();
}

void MachineTest::make_dir(const std::string& relative) {
    if (memory_files) {
        memory_files->make_dir(relative);
        return;
    }
    std::filesystem::create_directories(dir / relative);
}

void MachineTest::write_file(const std::string& relative, std::string_view bytes) {
    if (memory_files) {
        memory_files->put(relative, bytes);
        return;
    }
    const auto path = dir / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MachineTest::read_file(const std::string& relative) const {
    if (memory_files) return memory_files->bytes_of(relative);
    std::ifstream in(dir / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MachineTest::exists(const std::string& relative) const {
    if (memory_files) return memory_files->has(relative);
    return std::filesystem::exists(dir / relative);
}

ChildResult run_in_child(const std::function<void()>& body) {
    int fds[2];
    ChildResult result;
    if (::pipe(fds) != 0) return result;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        capture_fd = fds[1];
        static PipeConsole pipe_console(current_console);
        pc::host_services().console = &pipe_console;
        body();
        std::_Exit(250);
    }
    ::close(fds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace test
