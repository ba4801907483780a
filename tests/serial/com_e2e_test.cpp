// The serial driver over real host lines: a pty pair and a socket pair, with
// the machine on the host's clock and event loop as in a real run.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/serial/serial.h"
#include "host/event_loop.h"
#include "host/line.h"
#include "host/real_clock.h"
#include "pc/devices.h"
#include "pc/host/boot.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;

enum class Peer { pty, socket };
enum class Backend { uart, fossil };

struct Case {
    Peer peer;
    Backend backend;
};

// Test names may hold only letters, digits and underscores, hence plain words run together, such
// as "PtyUart".
std::string name_of(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.peer == Peer::pty ? "Pty" : "SocketPair") +
           (info.param.backend == Backend::uart ? "Uart" : "Fossil");
}

// Plays both ends of a call. The test acts as the caller on peer_fd, while the door's serial
// functions reach device_fd's side through the emulated machine and a host line.
class ComOverHostLines : public test::MachineTest, public ::testing::WithParamInterface<Case> {
protected:
    // The order matters: clock, event loop and line go into the services before the boot, the
    // driver's global state is reset before use, and detection comes before the port is opened.
    void SetUp() override {
        MachineTest::SetUp();
        pc::host_services().clock = &real_clock;
        pc::host_services().wait = &host::event_loop();
        call_reset();
        com_reset();
        std::string form;
        if (GetParam().peer == Peer::pty) {
            char name[128];
            ASSERT_EQ(::openpty(&peer_fd, &device_fd, name, nullptr, nullptr), 0);
            // A pty is given to the line by its device path, a socket as a descriptor that is
            // already open. Either way the fixture keeps device_fd and closes it itself.
            form = name;
        } else {
            int fds[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
            device_fd = fds[0];
            peer_fd = fds[1];
            form = "fd:" + std::to_string(device_fd);
        }
        line = host::make_line("COM2", form);
        pc::MachineConfig config;
        // COM2 is index 1. The line is offered in one place only, so the driver cannot pass the
        // test through the other backend.
        if (GetParam().backend == Backend::uart) pc::host_services().com[1] = line.get();
        else pc::host_services().fossil = line.get();
        pc::boot(config, pc::host_services());
        call_context.port = 2;
        call_context.baud = 2400;
        EXPECT_EQ(com_detect_fossil(), GetParam().backend == Backend::fossil ? 1 : 0);
        com_open(2);
        com_set_port(2400, 8, 0, 1);
    }
    void TearDown() override {
        // The driver lets go of the port while the line still exists; the line goes next and the
        // descriptors last.
        com_close();
        com_reset();
        call_reset();
        line.reset();
        // Already -1 if the test hung up or the set-up failed early.
        if (peer_fd >= 0) ::close(peer_fd);
        ::close(device_fd);
        MachineTest::TearDown();
    }

    // What the door receives within the time, reading as its input loop does.
    std::string door_reads(std::size_t want, std::chrono::milliseconds timeout = 3000ms) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // On a time-out the part received so far is returned, so a failed comparison shows how far
        // it got.
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            if (com_char_waiting()) got += static_cast<char>(com_getc());
            else pc::machine_idle(10);
        }
        return got;
    }
    // What the caller's side receives, while the door goes on polling.
    std::string peer_reads(std::size_t want) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + 3000ms;
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            // The results are not needed. The calls enter the machine, which gets no turn to send
            // while the test only sits in poll.
            com_char_waiting();
            com_carrier();
            pollfd p{peer_fd, POLLIN, 0};
            // Waits a millisecond at most, so the door's polling is never held up for long.
            if (::poll(&p, 1, 1) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(peer_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // The loss reaches the machine through its event loop some time after the close, so it is
    // polled for, up to three seconds.
    bool carrier_drops() {
        const auto deadline = std::chrono::steady_clock::now() + 3000ms;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!com_carrier()) return true;
            pc::machine_idle(10);
        }
        return false;
    }

    host::RealClock real_clock;
    std::unique_ptr<pc::Line> line;
    int device_fd = -1;
    int peer_fd = -1;
};

TEST_P(ComOverHostLines, BytesBothWays) {
    com_puts("Welcome\r\n");
    // FEh here and FFh below show that values above 7Fh pass unchanged in both directions, just as
    // the CR LF before must not be translated. The nine characters and this byte make the ten
    // expected.
    com_putc(0xFE);
    EXPECT_EQ(peer_reads(10), "Welcome\r\n\xFE");
    ASSERT_EQ(::write(peer_fd, "yes\xFF", 4), 4);
    EXPECT_EQ(door_reads(4), "yes\xFF");
    // More than the kernel holds: the caller reads while the door sends.
    std::string big(200000, 'x');
    // A repeating alphabet makes lost or swapped bytes visible, which one repeated letter would
    // not.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    std::string received;
    // The one variable both threads use while the caller runs. The received text belongs to the
    // caller thread until it is joined.
    std::atomic<bool> caller_done{false};
    const auto deadline = std::chrono::steady_clock::now() + 10000ms;
    // A thread of its own, because the door's sending occupies this one and the kernel's buffers
    // would fill with nobody reading.
    std::thread caller([&] {
        while (received.size() < big.size() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{peer_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(peer_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        caller_done = true;
    });
    com_puts(big.c_str());
    // The door's waits send what was gathered; a slow reader may need several.
    while (!caller_done && std::chrono::steady_clock::now() < deadline) pc::machine_idle(10);
    // After the join the received text can be read here without a race.
    caller.join();
    EXPECT_EQ(received.size(), big.size());
    EXPECT_TRUE(received == big) << "every byte, in order";
}

TEST_P(ComOverHostLines, HangUpIsCarrierLossAfterTheWaitingBytes) {
    EXPECT_EQ(com_carrier(), 1);
    ASSERT_EQ(::write(peer_fd, "bye", 3), 3);
    // The bytes reach the machine before the caller hangs up (a pty's
    // kernel buffer is flushed when its other side closes).
    const auto deadline = std::chrono::steady_clock::now() + 3000ms;
    while (!com_char_waiting() && std::chrono::steady_clock::now() < deadline) pc::machine_idle(10);
    ::close(peer_fd);
    // Keeps TearDown from closing the descriptor a second time.
    peer_fd = -1;
    if (GetParam().backend == Backend::fossil) {
        pc::machine_idle(20);
        EXPECT_EQ(com_carrier(), 1) << "carrier stays while received bytes wait in the driver";
    }
    // Reading the waiting bytes comes first for both backends; only then is the carrier expected
    // to drop.
    EXPECT_EQ(door_reads(3), "bye");
    EXPECT_TRUE(carrier_drops());
    EXPECT_NE(com_putc('x'), 0) << "sending after the hang-up does not stall";
}

INSTANTIATE_TEST_SUITE_P(Lines, ComOverHostLines,
                         ::testing::Values(Case{Peer::pty, Backend::uart}, Case{Peer::pty, Backend::fossil},
                                           Case{Peer::socket, Backend::uart}, Case{Peer::socket, Backend::fossil}),
                         name_of);

// Looks at the terminal settings the driver leaves on the host device, through the descriptor the
// fixture kept open. Each call takes a fresh copy, so it shows the state after the latest change.
class ComSetsTheDevice : public ComOverHostLines {
protected:
    termios settings() const {
        termios t{};
        tcgetattr(device_fd, &t);
        return t;
    }
};

TEST_P(ComSetsTheDevice, SpeedAndFormat) {
    // 2400 comes from the fixture's set-up. The cast turns the returned copy into something whose
    // address can be taken; it lives until the end of the expression.
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settings())), static_cast<speed_t>(B2400));
    EXPECT_EQ(settings().c_lflag & (ICANON | ECHO), 0u) << "raw";
    if (GetParam().backend == Backend::uart) {
        // The arguments are speed, data bits, parity and stop bits. Parity 2 must show up as odd
        // and the second stop bit as CSTOPB; the next call has to clear both again.
        com_set_port(1200, 8, 2, 2);
        EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settings())), static_cast<speed_t>(B1200));
        EXPECT_EQ(settings().c_cflag & (CSTOPB | PARODD), static_cast<tcflag_t>(CSTOPB | PARODD));
        com_set_port(57600, 8, 0, 1);
        EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settings())), static_cast<speed_t>(B57600));
        EXPECT_EQ(settings().c_cflag & (CSTOPB | PARODD), 0u);
    } else {
        // Moves the rate away from the 2400 of the set-up first, so that the 9600 seen after the
        // refused 57600 is known to be the rate last set.
        com_set_baud(9600);
        EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settings())), static_cast<speed_t>(B9600));
        com_set_baud(57600);
        EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settings())), static_cast<speed_t>(B9600))
            << "57600 leaves the driver's rate alone";
    }
}

// Pty only: a socket has no terminal settings to read back.
INSTANTIATE_TEST_SUITE_P(Pty, ComSetsTheDevice,
                         ::testing::Values(Case{Peer::pty, Backend::uart}, Case{Peer::pty, Backend::fossil}),
                         name_of);

}  // namespace
