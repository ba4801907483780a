#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/event_loop.h"
#include "host/line.h"
#include "tests/support/line_io.h"
#include "tests/support/loopback.h"

namespace {

using namespace std::chrono_literals;

using test::line_read;
using test::line_write;
using test::peer_read;
using test::peer_write;

// stderr captured while the object lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        char pattern[] = "/tmp/mqstderr.XXXXXX";
        file_ = ::mkstemp(pattern);
        path_ = pattern;
        ::dup2(file_, 2);
    }
    ~StderrCapture() {
        restore();
        ::close(file_);
        std::filesystem::remove(path_);
    }
    std::string text() {
        std::fflush(stderr);
        std::string all;
        char buffer[512];
        ssize_t n = 0;
        ::lseek(file_, 0, SEEK_SET);
        while ((n = ::read(file_, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

private:
    int saved_ = -1;
    int file_ = -1;
    std::string path_;
};

class SocketPairLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        line = host::make_line("COM1", "fd:" + std::to_string(fds[0]));
        ASSERT_TRUE(line->open());
    }
    void TearDown() override {
        line.reset();
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
    std::unique_ptr<pc::Line> line;
};

TEST_F(SocketPairLine, BytesBothWays) {
    line_write(*line, "hello");
    host::event_loop().flush();  // the program waits: what it sent is out
    EXPECT_EQ(peer_read(fds[1], 5), "hello");
    peer_write(fds[1], std::string("abc\xFF", 4));
    EXPECT_EQ(line_read(*line, 4), std::string("abc\xFF", 4));
}

TEST_F(SocketPairLine, LargeOutputGoesOutWithoutAWait) {
    line_write(*line, std::string(5000, 'x'));
    EXPECT_GE(peer_read(fds[1], 4096, 500ms).size(), 4096u) << "a few KB gathered are sent at once";
}

TEST_F(SocketPairLine, TakesOnlyWhatIsAskedFor) {
    peer_write(fds[1], std::string(100, 'q'));
    EXPECT_EQ(line_read(*line, 10), std::string(10, 'q'));
    EXPECT_EQ(line_read(*line, 90), std::string(90, 'q')) << "the rest waited on the host";
}

TEST_F(SocketPairLine, EndOfFileIsAHangUpAfterTheBytesBeforeIt) {
    const pc::ModemLines up = line->modem_lines(true);
    EXPECT_TRUE(up.dcd && up.cts && up.dsr);
    peer_write(fds[1], "bye");
    ::close(fds[1]);
    fds[1] = -1;
    EXPECT_EQ(line_read(*line, 3), "bye");
    EXPECT_TRUE(line->modem_lines(true).dcd) << "not seen yet";
    line_read(*line, 1, 200ms);
    const pc::ModemLines down = line->modem_lines(true);
    EXPECT_FALSE(down.dcd);
    EXPECT_TRUE(down.cts && down.dsr) << "a program still sending is not held up";
    EXPECT_TRUE(line->can_write());
    EXPECT_EQ(line->write(reinterpret_cast<const uint8_t*>("zz"), 2), 2u) << "sent into the void";
}

TEST_F(SocketPairLine, StalledReaderStopsTheLineTakingBytes) {
    const int small = 4096;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::size_t taken = 0;
    const uint8_t byte = 'x';
    while (taken < 10'000'000 && line->write(&byte, 1) == 1) ++taken;
    EXPECT_LT(taken, 10'000'000u);
    EXPECT_FALSE(line->can_write());
    std::size_t received = 0;
    for (int i = 0; i < 200 && received < taken; ++i) {
        received += peer_read(fds[1], taken - received, 10ms).size();
        host::event_loop().flush();  // the program's next wait sends what was gathered
    }
    EXPECT_EQ(received, taken) << "nothing was lost";
    EXPECT_TRUE(line->can_write());
}

TEST_F(SocketPairLine, SighupCountsAsAHangUp) {
    EXPECT_TRUE(line->modem_lines(true).dcd);
    std::raise(SIGHUP);
    EXPECT_FALSE(line->modem_lines(true).dcd);
    // A line opened afterwards starts with its carrier.
    int more[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, more), 0);
    auto other = host::make_line("COM2", "fd:" + std::to_string(more[0]));
    ASSERT_TRUE(other->open());
    EXPECT_TRUE(other->modem_lines(true).dcd);
    other.reset();
    ::close(more[0]);
    ::close(more[1]);
}

TEST_F(SocketPairLine, InheritedDescriptorIsGivenBackAsItWas) {
    EXPECT_NE(::fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0) << "non-blocking while the line is open";
    line.reset();
    EXPECT_EQ(::fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), 0) << "and still open: it is the BBS's";
}

TEST(SocketLines, TcpAndUnixSocketsBothWays) {
    const test::Loopback loopback = test::listen_on_loopback();
    ASSERT_GE(loopback.fd, 0);
    const int listener = loopback.fd;
    auto tcp = host::make_line("COM1", "tcp:127.0.0.1:" + std::to_string(loopback.port));
    ASSERT_TRUE(tcp->open());
    const int peer = ::accept(listener, nullptr, nullptr);
    line_write(*tcp, "over tcp");
    host::event_loop().flush();
    EXPECT_EQ(peer_read(peer, 8), "over tcp");
    peer_write(peer, "back");
    EXPECT_EQ(line_read(*tcp, 4), "back");
    // A reset connection is a hang-up too.
    const linger abort_close{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
    ::close(peer);
    line_read(*tcp, 1, 200ms);
    EXPECT_FALSE(tcp->modem_lines(true).dcd);
    ::close(listener);

    const std::string path = "/tmp/mqline." + std::to_string(::getpid()) + ".sock";
    const int ulistener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un uaddr{};
    uaddr.sun_family = AF_UNIX;
    std::strncpy(uaddr.sun_path, path.c_str(), sizeof uaddr.sun_path - 1);
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(ulistener, reinterpret_cast<sockaddr*>(&uaddr), sizeof uaddr), 0);
    ASSERT_EQ(::listen(ulistener, 1), 0);
    auto unix_line = host::make_line("COM1", "unix:" + path);
    ASSERT_TRUE(unix_line->open());
    const int upeer = ::accept(ulistener, nullptr, nullptr);
    line_write(*unix_line, "over unix");
    host::event_loop().flush();
    EXPECT_EQ(peer_read(upeer, 9), "over unix");
    unix_line.reset();
    ::close(upeer);
    ::close(ulistener);
    ::unlink(path.c_str());
}

TEST(SocketLines, StdioReadsZeroAndWritesOne) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[0], 0);
        ::dup2(fds[0], 1);
        auto line = host::make_line("FOSSIL", "stdio");
        if (!line->open()) std::_Exit(2);
        const std::string got = line_read(*line, 4);
        line_write(*line, "got " + got);
        line.reset();  // gathered output goes out at the end
        std::_Exit(0);
    }
    peer_write(fds[1], "ping");
    EXPECT_EQ(peer_read(fds[1], 8), "got ping");
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SocketLines, LineThatCannotBeOpenedIsReportedOnceWithItsReason) {
    const struct {
        const char* label;
        const char* form;
        const char* report;
    } cases[] = {
        {"COM2", "/nonexistent/ttyS1", "COM2: /nonexistent/ttyS1: No such file or directory\n"},
        {"COM1", "fd:999", "COM1: fd:999: Bad file descriptor\n"},
        {"COM1", "fd:x", "COM1: fd:x: not a descriptor number\n"},
        {"COM3", "tcp:127.0.0.1:1", "COM3: tcp:127.0.0.1:1: Connection refused\n"},
        {"FOSSIL", "unix:/nonexistent/sock", "FOSSIL: unix:/nonexistent/sock: No such file or directory\n"},
        {"COM4", "tcp:nohostport", "COM4: tcp:nohostport: expected tcp:HOST:PORT\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        StderrCapture capture;
        auto line = host::make_line(c.label, c.form);
        EXPECT_FALSE(line->open());
        EXPECT_FALSE(line->open());
        EXPECT_FALSE(line->is_open());
        EXPECT_EQ(capture.text(), c.report);
        EXPECT_FALSE(line->modem_lines(true).dcd);
    }
}

}  // namespace
