#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/event_loop.h"
#include "host/line.h"
#include "host/line_termios.h"

namespace {

using namespace std::chrono_literals;

class PtyLine : public ::testing::Test {
protected:
    void SetUp() override {
        char name[128];
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        line = host::make_line("COM1", path);
    }
    void TearDown() override {
        line.reset();
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    termios settings() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    std::string read_line_bytes(std::size_t want, std::chrono::milliseconds timeout = 2000ms) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            host::event_loop().flush();
            uint8_t buffer[64];
            const std::size_t n = line->read(buffer, sizeof buffer);
            got.append(reinterpret_cast<char*>(buffer), n);
            if (n == 0) host::event_loop().wait(10);
        }
        return got;
    }
    int master = -1;
    int slave = -1;
    std::string path;
    std::unique_ptr<pc::Line> line;
};

TEST_F(PtyLine, CookedTerminalIsMadeRawAndGivenBack) {
    termios cooked = settings();
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL | IXON;
    tcsetattr(slave, TCSANOW, &cooked);
    ASSERT_TRUE(line->open());
    const termios raw = settings();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | PARMRK | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    line.reset();
    const termios back = settings();
    EXPECT_EQ(back.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    EXPECT_EQ(back.c_iflag & (ICRNL | IXON), static_cast<tcflag_t>(ICRNL | IXON));
}

TEST_F(PtyLine, SpeedAndFormatReachTheDevice) {
    ASSERT_TRUE(line->open());
    line->set_speed(2400);
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settings())), static_cast<speed_t>(B2400));
    EXPECT_EQ(cfgetispeed(&static_cast<const termios&>(settings())), static_cast<speed_t>(B2400));
    // Linux keeps a pty at eight bits without parity whatever it is told;
    // the stop bits and the parity sense show that the format was set.
    line->set_format({8, pc::Parity::odd, 2});
    EXPECT_EQ(settings().c_cflag & (PARODD | CSTOPB), static_cast<tcflag_t>(PARODD | CSTOPB));
    line->set_format({7, pc::Parity::even, 1});
    EXPECT_EQ(settings().c_cflag & (PARODD | CSTOPB), 0u);
    line->set_modem_control(false, false);  // a pty has no modem lines; nothing breaks
    EXPECT_TRUE(line->modem_lines(true).dcd);
}

TEST_F(PtyLine, OtherSideClosingIsAHangUpAfterItsBytes) {
    ASSERT_TRUE(line->open());
    ASSERT_EQ(::write(master, "abc", 3), 3);
    EXPECT_EQ(read_line_bytes(3), "abc");
    ::close(master);
    master = -1;
    read_line_bytes(1, 200ms);
    EXPECT_FALSE(line->modem_lines(true).dcd);
    EXPECT_EQ(line->read(nullptr, 0), 0u);
}

TEST_F(PtyLine, OutputReachesTheOtherSide) {
    ASSERT_TRUE(line->open());
    const std::string text = "line\r\n\xFE";
    EXPECT_EQ(line->write(reinterpret_cast<const uint8_t*>(text.data()), text.size()), text.size());
    host::event_loop().flush();
    std::string got;
    pollfd p{master, POLLIN, 0};
    while (got.size() < text.size() && ::poll(&p, 1, 2000) > 0) {
        char buffer[64];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, text) << "raw: no CR added, every byte as sent";
}

TEST(LineTermios, SpeedsRoundDownToAStandardOne) {
    const struct {
        uint32_t bps;
        speed_t speed;
    } cases[] = {{300, B300},   {2400, B2400},     {14400, B9600},   {16457, B9600}, {38400, B38400},
                 {57600, B57600}, {115200, B115200}, {230400, B115200}, {10, B50}};
    for (const auto& c : cases) EXPECT_EQ(host::termios_speed(c.bps), c.speed) << c.bps;
}

TEST(LineTermios, FormatBits) {
    const struct {
        pc::LineFormat format;
        tcflag_t bits;
    } cases[] = {
        {{8, pc::Parity::none, 1}, CS8},
        {{7, pc::Parity::even, 1}, CS7 | PARENB},
        {{8, pc::Parity::odd, 2}, CS8 | PARENB | PARODD | CSTOPB},
        {{5, pc::Parity::mark, 1}, CS5 | PARENB | PARODD | CMSPAR},
        {{6, pc::Parity::space, 2}, CS6 | PARENB | CMSPAR | CSTOPB},
    };
    for (const auto& c : cases) {
        termios t{};
        t.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CREAD;
        host::apply_format(t, c.format);
        EXPECT_EQ(t.c_cflag, c.bits | CREAD) << c.format.data_bits;
    }
}

TEST(LineTermios, ModemLineKeepsDtrUpAfterClose) {
    termios t{};
    t.c_cflag = HUPCL | CS7 | PARENB;
    t.c_iflag = PARMRK | INPCK | IXON | ISTRIP;
    t.c_lflag = ICANON | ECHO;
    termios modem = t;
    host::make_raw(modem, true);
    EXPECT_EQ(modem.c_cflag & HUPCL, 0u) << "closing must not hang up";
    EXPECT_NE(modem.c_cflag & CLOCAL, 0u) << "carrier is read from the modem lines, not by the tty";
    EXPECT_NE(modem.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(modem.c_iflag & (PARMRK | INPCK | IXON | ISTRIP), 0u) << "a received FFh is data";
    termios pty = t;
    host::make_raw(pty, false);
    EXPECT_EQ(pty.c_cflag & (CLOCAL | CRTSCTS), 0u);
}

}  // namespace
