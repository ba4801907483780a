// A line with flags on a socket pair: the peer's side is written and read
// as raw bytes, so the telnet commands here are spelled out, not made by the
// codec under test.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/event_loop.h"
#include "host/line.h"
#include "tests/support/line_io.h"

namespace {

using namespace std::chrono_literals;

const std::string iac = "\xFF", will = "\xFB", wont = "\xFC", do_ = "\xFD", dont = "\xFE";
const std::string echo = "\x01", sga = "\x03", binary = std::string(1, '\0'), naws = "\x1F", ttype = "\x18";

// A write the program makes, flushed out to the peer at once.
void line_write(pc::Line& line, const std::string& bytes) {
    test::line_write(line, bytes);
    host::event_loop().flush();
}

using test::line_read;
using test::peer_read;
using test::peer_write;

class FlaggedLine : public ::testing::Test {
protected:
    void open(const std::string& flags) {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        line = host::make_line("FOSSIL", "fd:" + std::to_string(fds[0]) + flags);
        ASSERT_TRUE(line->open());
    }
    void TearDown() override {
        line.reset();
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
    int fds[2] = {-1, -1};
    int& peer = fds[1];
    std::unique_ptr<pc::Line> line;
};

const std::string opening = iac + will + echo + iac + will + sga + iac + do_ + sga + iac + will + binary + iac + do_ +
                            binary + iac + do_ + naws + iac + do_ + ttype;

TEST_F(FlaggedLine, TelnetOpensKeepsCommandsFromTheProgramAndEscapesItsFFh) {
    open(",telnet");
    EXPECT_EQ(peer_read(peer, opening.size()), opening) << "the opening goes out as the line opens";

    // The peer agrees to everything asked and asks for more.
    peer_write(peer, iac + do_ + echo + iac + do_ + sga + iac + will + sga + iac + do_ + binary + iac + will + binary +
                         iac + wont + naws + iac + wont + ttype);
    const struct {
        const char* what;
        std::string from_peer;
        std::string to_program;
        std::string reply;
    } cases[] = {
        {"plain keys", "abc", "abc", ""},
        {"IAC IAC is one FFh", "x" + iac + iac + "y", "x\xFFy", ""},
        {"CR NUL and CR LF are CR", std::string("1\r\0002\r\n3", 7), "1\r2\r3", ""},
        {"a request is refused", "p" + iac + do_ + "\x27" + "q" + iac + will + "\x05" + "r", "pqr",
         iac + wont + "\x27" + iac + dont + "\x05"},
        {"a subnegotiation is no key", "s" + iac + "\xFA" + naws + std::string("\0\x50\0\x19", 4) + iac + "\xF0" + "t",
         "st", ""},
        {"NOP and AYT are no keys", "u" + iac + "\xF1" + iac + "\xF6" + "v", "uv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peer_write(peer, c.from_peer);
        EXPECT_EQ(line_read(*line, c.to_program.size()), c.to_program);
        EXPECT_EQ(line_read(*line, 1, 30ms), "") << "nothing more";
        EXPECT_EQ(peer_read(peer, c.reply.size() + 1, c.reply.empty() ? 30ms : 200ms), c.reply);
    }

    // A command split across reads: nothing reaches the program until it ends.
    for (const std::string& piece : {iac, do_, std::string("\x27")}) {
        peer_write(peer, piece);
        EXPECT_EQ(line_read(*line, 1, 30ms), "");
    }
    EXPECT_EQ(peer_read(peer, 3), iac + wont + "\x27");
    peer_write(peer, "z");
    EXPECT_EQ(line_read(*line, 1), "z");

    line_write(*line, "a\xFF" "b\xFF\xFF");
    EXPECT_EQ(peer_read(peer, 7), "a\xFF\xFF" "b\xFF\xFF\xFF\xFF") << "every FFh the program sends is doubled";
}

TEST_F(FlaggedLine, Utf8TurnsCodePage437IntoGlyphsBothWays) {
    open(",utf8");
    EXPECT_EQ(peer_read(peer, 1, 30ms), "") << "no telnet: nothing is sent first";
    line_write(*line, "\xC9\xCD\xBB \x82\x0C\x1B[2J");
    EXPECT_EQ(peer_read(peer, 100, 100ms), "╔═╗ é\x1b[2J\x1b[H\x1b[2J\x1b[H");
    peer_write(peer, "é\x1b[A€ü");
    EXPECT_EQ(line_read(*line, 5), "\x82\x1b[A\x81");
}

TEST_F(FlaggedLine, TelnetAndUtf8TogetherAndBackPressureHoldsThroughThem) {
    open(",telnet,utf8");
    EXPECT_EQ(peer_read(peer, opening.size()), opening);
    peer_write(peer, iac + do_ + binary + "\xC3\xA9" + iac + iac);  // é, then an FFh that is no UTF-8
    EXPECT_EQ(line_read(*line, 1), "\x82");
    EXPECT_EQ(line_read(*line, 1, 30ms), "") << "a lone FFh is no character";
    line_write(*line, "\xFF\xDB");
    EXPECT_EQ(peer_read(peer, 5), "\u00A0█") << "code page 437's FFh is a glyph; nothing to double";

    // The peer stops reading: the line takes bytes until its gathered output
    // is full, then no more; none of what it took is lost.
    const std::string block(1024, '\xB0');  // each goes out as three bytes
    std::size_t taken = 0;
    for (int i = 0; i < 4096; ++i) {
        const std::size_t n = line->write(reinterpret_cast<const uint8_t*>(block.data()), block.size());
        taken += n;
        if (n == 0) break;
    }
    ASSERT_LT(taken, 4096u * block.size()) << "the line pushed back";
    host::event_loop().flush();
    std::string got;
    for (std::size_t want = taken * 3; got.size() < want;) {
        const std::string more = peer_read(peer, want - got.size(), 200ms);
        if (more.empty()) {
            host::event_loop().flush();
            if (peer_read(peer, 1, 200ms).empty() && got.size() < want) break;
        }
        got += more;
        host::event_loop().flush();
    }
    std::string expected;
    for (std::size_t i = 0; i < taken; ++i) expected += "░";
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);

    ::close(peer);
    peer = -1;
    EXPECT_EQ(line_read(*line, 1, 500ms), "");
    EXPECT_FALSE(line->modem_lines(true).dcd) << "end of file is a hang-up through the flags too";
}

}  // namespace
