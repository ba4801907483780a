#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/devices.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/serial/serial_fixture.h"

namespace {

class ComFossil : public test::SerialTest {
protected:
    void SetUp() override {
        SerialTest::SetUp();
        restart(true);
    }
    void TearDown() override {
        for (const auto& line : com) EXPECT_EQ(line.open_calls, 0) << "the UARTs are never touched";
        SerialTest::TearDown();
    }
};

TEST_F(ComFossil, DetectionFindsTheSignature) {
    EXPECT_EQ(com_detect_fossil(), 1);
    EXPECT_TRUE(com_using_fossil);
    boot_machine(false);
    EXPECT_EQ(com_detect_fossil(), 0);
    EXPECT_FALSE(com_using_fossil);
}

TEST_F(ComFossil, OpenInitialisesTheDriverWithFlowControl) {
    const pc::FarPtr vector = pc::dos_get_vector(0x72);
    const uint8_t master = pc::inp(0x21), slave = pc::inp(0xA1);
    start(3, 2400, 10);  // the IRQ does not matter to a FOSSIL
    EXPECT_TRUE(com_port.is_open);
    EXPECT_EQ(fossil.open_calls, 1);
    EXPECT_EQ(fossil.controls, (std::vector<test::ScriptedLine::Control>{{true, true}}));
    EXPECT_EQ(pc::dos_get_vector(0x72), vector);
    EXPECT_EQ(pc::inp(0x21), master);
    EXPECT_EQ(pc::inp(0xA1), slave);

    // XON/XOFF on transmit is on: an XOFF holds sending and is not data;
    // the driver queues what the door sends meanwhile.
    fossil.type("\x13");
    com_putc('x');
    EXPECT_EQ(fossil.sent, "");
    EXPECT_EQ(com_char_waiting(), 0);
    fossil.type("\x11");
    EXPECT_EQ(com_char_waiting(), 0);
    EXPECT_EQ(fossil.sent, "x");
}

TEST_F(ComFossil, RateCodes) {
    start(1, 2400);
    EXPECT_EQ(fossil.speeds, (std::vector<uint32_t>{2400}));
    const struct {
        int32_t rate;
        bool changes;
    } cases[] = {{300, true},   {1200, true},   {4800, true},  {9600, true}, {19200, true},
                 {38400, true}, {57600, false}, {115200, false}, {0, false},  {14400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::size_t seen = fossil.speeds.size();
        com_set_baud(c.rate);
        if (c.changes) {
            ASSERT_EQ(fossil.speeds.size(), seen + 1);
            EXPECT_EQ(fossil.speeds.back(), static_cast<uint32_t>(c.rate));
            EXPECT_EQ(fossil.formats.back(), (pc::LineFormat{8, pc::Parity::none, 1}));
        } else {
            EXPECT_EQ(fossil.speeds.size(), seen) << "the driver keeps the rate the BBS set";
        }
    }
    const std::size_t formats = fossil.formats.size();
    com_set_format(7, 1, 1);
    com_set_fifo(14);
    EXPECT_EQ(fossil.formats.size(), formats) << "format and FIFO are the driver's business";
}

TEST_F(ComFossil, BytesBothWays) {
    start(2, 19200);
    com_puts("hello");
    pc::machine_flush();  // as before the door waits
    EXPECT_EQ(fossil.sent, "hello");
    EXPECT_EQ(com_putc('!') & 0x6000, 0x2000) << "the driver's status word: room in the queue, the byte in it";
    pc::machine_flush();
    EXPECT_EQ(fossil.sent, "hello!");
    EXPECT_EQ(com_char_waiting(), 0);
    fossil.type("ok");
    EXPECT_EQ(com_char_waiting(), 1);
    EXPECT_EQ(com_getc(), 'o');
    EXPECT_EQ(com_getc(), 'k');
    EXPECT_EQ(com_char_waiting(), 0);
    EXPECT_EQ(com_getc(), 0) << "the driver's time-out";
    EXPECT_EQ(com_carrier(), 1);
    fossil.hang_up();
    EXPECT_EQ(com_carrier(), 0);
}

TEST_F(ComFossil, CloseDeinitialisesAndKeepsDtr) {
    start(1, 2400);
    com_close();
    EXPECT_FALSE(com_port.is_open);
    for (const auto& c : fossil.controls) EXPECT_TRUE(c.dtr);
    com_close();
    com_open(1);
    EXPECT_TRUE(com_port.is_open);
}

TEST_F(ComFossil, LocalModeIsInert) {
    call_context.baud = 0;
    com_detect_fossil();
    com_open(0);
    EXPECT_FALSE(com_port.is_open);
    EXPECT_EQ(com_putc('x'), 0);
    EXPECT_EQ(com_getc(), 0);
    EXPECT_EQ(com_char_waiting(), 0);
    EXPECT_EQ(com_carrier(), 1);
    EXPECT_EQ(fossil.open_calls, 0);
    EXPECT_EQ(fossil.sent, "");
}

}  // namespace
