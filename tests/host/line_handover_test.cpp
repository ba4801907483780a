// The host's side of handing a line over: which descriptors it takes, when
// the command line's own line wins, and the FOSSIL driver that serves a
// line it took, speaking telnet on a telnet call.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/line_handover.h"
#include "pc/devices.h"
#include "pc/line_handoff.h"
#include "pc/machine.h"
#include "tests/support/option_args.h"
#include "tests/support/test_machine.h"

namespace {

using S = pc::LineHandoffStatus;

class LineHandover : public test::MachineTest {
protected:
    void TearDown() override {
        pc::host_services().line_handoff = nullptr;
        pc::host_services().fossil = nullptr;
        line.reset();
        for (int fd : fds) ::close(fd);
        MachineTest::TearDown();
    }
    // A fresh machine on the options `args`, with the host's hand-over.
    void boot(const std::vector<std::string>& args) {
        pc::host_services().fossil = nullptr;
        pc::boot(pc::MachineConfig{}, pc::host_services());
        line.reset();
        const auto parsed = test::parse_machine_options(args);
        ASSERT_EQ(parsed.error, "");
        pc::host_services().line_handoff = host::make_line_handover(parsed.options, line);
    }
    static S hand_over(uint8_t comm_type, int fd, uint16_t port = 0) {
        pc::Regs r;
        r.ah() = pc::line_handoff_function;
        r.al() = comm_type;
        r.bx = static_cast<uint16_t>(fd);
        r.dx = port;
        pc::intr(0x14, r);
        return static_cast<S>(r.ax);
    }
    static uint16_t fossil_call(uint8_t ah, uint8_t al = 0) {
        pc::Regs r;
        r.ah() = ah;
        r.al() = al;
        r.dx = 0;
        pc::intr(0x14, r);
        return r.ax;
    }
    int keep(int fd) {
        fds.push_back(fd);
        return fd;
    }
    std::vector<int> fds;
    std::unique_ptr<pc::Line> line;
};

std::string peer_read(int fd, std::size_t want) {
    std::string got;
    for (int i = 0; i < 200 && got.size() < want; ++i) {
        pc::machine_flush();  // as before the machine waits
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST_F(LineHandover, OnlyAnOpenSocketPipeOrTerminalIsTaken) {
    int pair[2], pipe_fds[2], master = -1, slave = -1;
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    for (int fd : {pair[0], pair[1], pipe_fds[0], pipe_fds[1], master, slave}) keep(fd);
    const std::string file_path = dir / "file";
    const int file = keep(::open(file_path.c_str(), O_RDWR | O_CREAT, 0600));
    const int null_device = keep(::open("/dev/null", O_RDWR));
    const int closed = ::dup(file);
    ::close(closed);

    const struct {
        const char* what;
        uint8_t comm_type;
        int fd;
        S answer;
    } cases[] = {
        {"a socket, telnet", 2, pair[0], S::ok},
        {"a pipe, serial", 1, pipe_fds[0], S::ok},
        {"a terminal, serial", 1, slave, S::ok},
        {"a regular file", 2, file, S::not_open},
        {"a device that is no terminal", 1, null_device, S::not_open},
        {"a closed descriptor", 2, closed, S::not_open},
        {"past every descriptor", 2, 65535, S::not_open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boot({});
        EXPECT_EQ(hand_over(c.comm_type, c.fd), c.answer);
        EXPECT_EQ(fossil_call(0x04) == 0x1954, c.answer == S::ok) << "a FOSSIL driver serves the line it took";
        EXPECT_EQ(pc::host_services().fossil != nullptr, c.answer == S::ok);
        if (c.answer == S::ok) {
            EXPECT_EQ(hand_over(c.comm_type, c.fd), S::already_bound) << "taken once";
        }
    }
}

TEST_F(LineHandover, ALineTheCommandLineBindsWins) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    keep(pair[0]);
    keep(pair[1]);
    const struct {
        std::vector<std::string> args;
        uint16_t port;
        S answer;
    } cases[] = {
        {{"--fossil=stdio"}, 0, S::already_bound},
        {{"--com1=/dev/ttyUSB0"}, 0, S::already_bound},
        {{"--com2=/dev/ttyUSB0"}, 1, S::already_bound},
        {{"--com2=/dev/ttyUSB0"}, 0, S::ok},
        {{"--com1-irq=5"}, 0, S::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " port " + std::to_string(c.port));
        boot(c.args);
        EXPECT_EQ(hand_over(2, pair[0], c.port), c.answer);
        EXPECT_EQ(line != nullptr, c.answer == S::ok);
    }
}

TEST_F(LineHandover, ATelnetCallSpeaksTelnetASerialOneDoesNot) {
    for (const uint8_t comm_type : {1, 2}) {
        SCOPED_TRACE(comm_type);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        keep(pair[0]);
        keep(pair[1]);
        boot({});
        ASSERT_EQ(hand_over(comm_type, pair[0]), S::ok);
        ASSERT_EQ(fossil_call(0x04), 0x1954);  // opens the line
        fossil_call(0x01, 0xFF);
        const std::string got = peer_read(pair[1], comm_type == 2 ? 23 : 1);
        if (comm_type == 2) {
            EXPECT_EQ(got.substr(0, 3), "\xFF\xFB\x01") << "the telnet opening first (WILL ECHO ...)";
            EXPECT_EQ(got.substr(got.size() - 2), "\xFF\xFF") << "the FFh sent, doubled";
        } else {
            EXPECT_EQ(got, "\xFF");
        }
    }
}

}  // namespace
