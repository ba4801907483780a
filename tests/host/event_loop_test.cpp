// The host's wait: it ends on input of any watched descriptor, and says
// which of them it found with nothing to read.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "host/event_loop.h"
#include "host/line.h"

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    int watch = 0;
    Pipe() {
        EXPECT_EQ(::pipe(fds), 0);
        watch = host::watch_fd(fds[0]);
    }
    ~Pipe() {
        host::unwatch_fd(watch);
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
    void take() {
        char c;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
    }
};

// Milliseconds a wait of at most `max_ms` took.
long waited_ms(int max_ms) {
    const auto start = std::chrono::steady_clock::now();
    host::event_loop().wait(max_ms);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

TEST(EventLoop, AWaitThatTimesOutFindsItsDescriptorsQuietOnce) {
    Pipe p;
    host::event_loop().wait(1);
    EXPECT_TRUE(host::quiet_after_wait(p.watch));
    EXPECT_FALSE(host::quiet_after_wait(p.watch)) << "only the first look after the wait";
    EXPECT_FALSE(host::quiet_after_wait(p.watch + 1000)) << "an id nobody watches";
}

TEST(EventLoop, InputEndsTheWaitAndIsNotQuiet) {
    Pipe idle, busy;
    busy.send();
    EXPECT_LT(waited_ms(5000), 1000);
    EXPECT_FALSE(host::quiet_after_wait(busy.watch));
    EXPECT_TRUE(host::quiet_after_wait(idle.watch));
    busy.take();
}

// A flush step that could not send everything cuts the next wait short;
// once it has nothing left, a wait lasts as long as the machine asked.
TEST(EventLoop, OutputLeftByAFlushStepEndsTheNextWaitSoon) {
    static bool output_left = false;
    host::add_flush_step([] {
        if (output_left) host::wake_within(0);
    });
    Pipe p;
    output_left = true;
    host::event_loop().flush();
    EXPECT_LT(waited_ms(5000), 1000);
    output_left = false;
    host::event_loop().flush();
    EXPECT_GE(waited_ms(20), 20) << "nothing left to send";
}

TEST(EventLoop, AFlushForgetsWhatTheWaitFound) {
    Pipe p;
    host::event_loop().wait(1);
    host::event_loop().flush();
    EXPECT_FALSE(host::quiet_after_wait(p.watch));
}

// The descriptors poll() watches follow watch and unwatch between waits.
TEST(EventLoop, TheWatchedSetFollowsWatchAndUnwatch) {
    auto first = std::make_unique<Pipe>();
    Pipe second;
    first->send();
    first.reset();  // its input no longer ends a wait
    EXPECT_GE(waited_ms(30), 25);
    EXPECT_TRUE(host::quiet_after_wait(second.watch));
    second.send();
    EXPECT_LT(waited_ms(5000), 1000);
    EXPECT_FALSE(host::quiet_after_wait(second.watch));
    Pipe third;
    third.send();
    second.take();
    EXPECT_LT(waited_ms(5000), 1000);
    EXPECT_TRUE(host::quiet_after_wait(second.watch));
    EXPECT_FALSE(host::quiet_after_wait(third.watch));
    third.take();
}

TEST(EventLoop, TheSameDescriptorWatchedTwiceWakesBothUntilBothUnwatch) {
    Pipe p;
    const int again = host::watch_fd(p.fds[0]);
    p.send();
    EXPECT_LT(waited_ms(5000), 1000);
    EXPECT_FALSE(host::quiet_after_wait(p.watch));
    EXPECT_FALSE(host::quiet_after_wait(again));
    host::unwatch_fd(again);
    EXPECT_LT(waited_ms(5000), 1000) << "still watched under its first id";
    p.take();
    host::event_loop().wait(1);
    EXPECT_TRUE(host::quiet_after_wait(p.watch));
}

// poll() finds a regular file always readable; so does the wait.
TEST(EventLoop, ARegularFileIsAlwaysReady) {
    char name[] = "/tmp/mqloop.XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    const int id = host::watch_fd(fd);
    EXPECT_LT(waited_ms(5000), 1000);
    EXPECT_FALSE(host::quiet_after_wait(id));
    host::unwatch_fd(id);
    ::close(fd);
    Pipe p;
    EXPECT_GE(waited_ms(30), 25) << "the file no longer ends a wait";
}

// The machine's pattern: flush, wait, read. A line the wait found quiet is
// not read again at once; a byte that came just after the wait is not lost,
// it ends the next wait at once.
TEST(EventLoop, AByteJustAfterAQuietWaitIsReadAfterTheNextWhichEndsAtOnce) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
        auto line = host::make_line("COM1", "fd:" + std::to_string(fds[0]));
        ASSERT_TRUE(line->open());
        uint8_t byte = 0;
        EXPECT_EQ(line->read(&byte, 1), 0u);  // the program looks, so the line stays watched
        host::event_loop().flush();
        host::event_loop().wait(1);
        ASSERT_EQ(::write(fds[1], "A", 1), 1);
        EXPECT_EQ(line->read(&byte, 1), 0u) << "the wait found nothing";
        host::event_loop().flush();
        EXPECT_LT(waited_ms(5000), 1000);
        ASSERT_EQ(line->read(&byte, 1), 1u);
        EXPECT_EQ(byte, 'A');
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
