#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios_time.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/serial/serial_fixture.h"

namespace {

class ComUart : public test::SerialTest {
protected:
    static uint8_t in_service(uint16_t command_port) {
        pc::outp(command_port, 0x0B);
        const uint8_t v = pc::inp(command_port);
        pc::outp(command_port, 0x0A);
        return v;
    }
    static uint16_t divisor(uint16_t base) {
        const uint8_t lcr = pc::inp(static_cast<uint16_t>(base + 3));
        pc::outp(static_cast<uint16_t>(base + 3), static_cast<uint8_t>(lcr | 0x80));
        const uint16_t d = static_cast<uint16_t>(pc::inp(base) | pc::inp(static_cast<uint16_t>(base + 1)) << 8);
        pc::outp(static_cast<uint16_t>(base + 3), lcr);
        return d;
    }
    // Everything that arrives until a few entry points pass with nothing new.
    static std::string read_all() {
        std::string got;
        for (int quiet = 0; quiet < 5;) {
            if (com_char_waiting()) {
                got += static_cast<char>(com_getc());
                quiet = 0;
            } else {
                next();
                ++quiet;
            }
        }
        return got;
    }
};

TEST_F(ComUart, OpenHooksTheVectorAndUnmasksOnlyItsIrq) {
    const struct {
        int16_t port;
        int16_t irq;
        uint16_t base;
        uint8_t vector;
        uint16_t mask_port;
        uint8_t bit;
    } cases[] = {
        {2, 0, 0x2F8, 0x0B, 0x21, 0x08},
        {1, 0, 0x3F8, 0x0C, 0x21, 0x10},
        {1, 5, 0x3F8, 0x0D, 0x21, 0x20},
        {3, 10, 0x3E8, 0x72, 0xA1, 0x04},
        {4, 15, 0x2E8, 0x77, 0xA1, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vector);
        restart(false);
        const pc::FarPtr before = pc::dos_get_vector(c.vector);
        const uint8_t master = pc::inp(0x21), slave = pc::inp(0xA1);
        start(c.port, 2400, c.irq);
        EXPECT_TRUE(com_port.is_open);
        EXPECT_EQ(com_port.base, c.base);
        EXPECT_EQ(pc::dos_get_vector(c.vector), pc::far_fn(com_isr));
        EXPECT_EQ(com_port.old_vector, before);
        const uint8_t master_now = pc::inp(0x21), slave_now = pc::inp(0xA1);
        if (c.mask_port == 0x21) {
            EXPECT_EQ(master_now, master & ~c.bit);
            EXPECT_EQ(slave_now, slave);
        } else {
            EXPECT_EQ(slave_now, slave & ~c.bit);
            EXPECT_EQ(master_now, master) << "the cascade line is not touched";
        }
        EXPECT_EQ(pc::inp(static_cast<uint16_t>(c.base + 4)) & 0x0B, 0x0B) << "DTR, RTS, OUT2";
        EXPECT_EQ(pc::inp(static_cast<uint16_t>(c.base + 1)), 0x01) << "received-data interrupt only";
        EXPECT_EQ(pc::inp(static_cast<uint16_t>(c.base + 2)) & 0xC0, 0xC0) << "FIFOs on";
    }
}

TEST_F(ComUart, ReceivedBytesReachTheRingThroughTheInterrupt) {
    start(2, 2400);
    EXPECT_EQ(com_getc(), -1);
    EXPECT_EQ(com_char_waiting(), 0);
    com[1].type("Hello\xFF");
    next();
    EXPECT_EQ(com_char_waiting(), 1);
    EXPECT_EQ(read_all(), "Hello\xFF");
    EXPECT_EQ(com_getc(), -1);
}

TEST_F(ComUart, IrqOnTheSecondControllerEndsTheInterruptOnBoth) {
    boot_machine(false, {10, 3, 4, 3});
    start(1, 2400, 10);
    com[0].type("ab");
    next();
    EXPECT_EQ(in_service(0xA0), 0x00);
    EXPECT_EQ(in_service(0x20), 0x00);
    com[0].type("cd");
    EXPECT_EQ(read_all(), "abcd") << "nothing stays blocked";
}

TEST_F(ComUart, RateGivesTheDivisor) {
    start(1, 2400);
    EXPECT_EQ(divisor(0x3F8), 48);
    EXPECT_EQ(com[0].speeds.back(), 2400u);
    const struct {
        int32_t rate;
        uint16_t divisor;
    } cases[] = {{300, 384}, {9600, 12}, {19200, 6}, {38400, 3}, {57600, 2}, {115200, 1}};
    for (const auto& c : cases) {
        com_set_baud(c.rate);
        EXPECT_EQ(divisor(0x3F8), c.divisor) << c.rate;
        EXPECT_EQ(pc::inp(0x3FB), 0x03) << "line control put back";
    }
    com_set_baud(0);
    EXPECT_EQ(divisor(0x3F8), 1) << "rate 0 changes nothing";
}

TEST_F(ComUart, FormatWritesTheLineControlRegister) {
    start(1, 2400);
    const struct {
        int16_t data, parity, stop;
        uint8_t lcr;
    } cases[] = {{8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {8, 2, 2, 0x0F}, {5, 0, 1, 0x00}};
    for (const auto& c : cases) {
        com_set_format(c.data, c.parity, c.stop);
        EXPECT_EQ(pc::inp(0x3FB), c.lcr);
    }
    const struct {
        int16_t data, parity, stop;
    } refused[] = {{4, 0, 1}, {9, 0, 1}, {8, 3, 1}, {8, -1, 1}, {8, 0, 0}, {8, 0, 3}};
    for (const auto& c : refused) {
        com_set_format(c.data, c.parity, c.stop);
        EXPECT_EQ(pc::inp(0x3FB), 0x00);
    }
}

TEST_F(ComUart, CloseKeepsDtrAndPutsTheVectorAndMaskBack) {
    const pc::FarPtr before = pc::dos_get_vector(0x0B);
    const uint8_t mask = pc::inp(0x21);
    start(2, 2400);
    com_close();
    EXPECT_FALSE(com_port.is_open);
    EXPECT_EQ(pc::inp(0x2FC) & 0x0B, 0x01) << "DTR up, RTS and OUT2 down";
    EXPECT_EQ(pc::dos_get_vector(0x0B), before);
    EXPECT_EQ(pc::inp(0x21), mask);
    EXPECT_EQ(pc::inp(0x2F9), 0x00);
    EXPECT_EQ(pc::inp(0x2FA) & 0xC0, 0x00) << "FIFOs off";
    ASSERT_FALSE(com[1].controls.empty());
    EXPECT_EQ(com[1].controls.back(), (test::ScriptedLine::Control{true, false}));
    for (const auto& c : com[1].controls) EXPECT_TRUE(c.dtr) << "DTR never dropped";
}

TEST_F(ComUart, OpenAndCloseOnlyOnce) {
    start(2, 2400);
    const pc::FarPtr saved = com_port.old_vector;
    com_open(2);
    EXPECT_EQ(com_port.old_vector, saved) << "a second open does nothing (the vector saved is the BBS's)";
    com_close();
    const uint8_t mcr = pc::inp(0x2FC);
    pc::outp(0x2FC, 0x0B);
    com_close();
    EXPECT_EQ(pc::inp(0x2FC), 0x0B) << "closing a closed port does nothing";
    (void)mcr;
}

TEST_F(ComUart, PortOutsideOneToFourOpensNothing) {
    for (const int16_t port : {0, 5, -1}) {
        call_context.port = port;
        call_context.baud = 2400;
        com_open(port);
        com_set_port(2400, 8, 0, 1);
        EXPECT_FALSE(com_port.is_open);
    }
    for (const auto& line : com) {
        EXPECT_EQ(line.open_calls, 0);
        EXPECT_TRUE(line.speeds.empty());
    }
}

TEST_F(ComUart, SendingWaitsForCtsAndGivesUpAfterTheBudget) {
    start(1, 2400);
    EXPECT_EQ(com_putc('a'), 'a');
    EXPECT_EQ(com[0].sent, "a");
    com[0].modem.cts = false;
    const int32_t before = pc::seconds_of_day(clock.now());
    EXPECT_EQ(com_putc('b'), 0);
    const int32_t waited = pc::seconds_of_day(clock.now()) - before;
    EXPECT_GE(waited, 118);
    EXPECT_LE(waited, 120);
    EXPECT_EQ(com[0].sent, "a") << "the byte was dropped";
    com[0].modem.cts = true;
    EXPECT_EQ(com_putc('c'), 'c') << "the next byte starts afresh";
    EXPECT_EQ(com[0].sent, "ac");

    com[0].accept_output = false;  // a stalled caller: THRE never comes back
    EXPECT_EQ(com_putc('d'), 'd') << "THR takes the byte and holds it";
    EXPECT_EQ(com_putc('e'), 0) << "the next waits for THRE in vain";
    com[0].accept_output = true;
    com_puts("fg");
    EXPECT_EQ(com[0].sent, "acdfg") << "the held byte went first; only the one given up is missing";
}

TEST_F(ComUart, SendingRaisesDtrRtsAndOut2BeforeEveryByte) {
    start(1, 2400);
    pc::outp(0x3FC, 0x00);
    com_putc('x');
    EXPECT_EQ(pc::inp(0x3FC) & 0x0B, 0x0B);
}

TEST_F(ComUart, XonAndXoffNeverReachTheRingAndAnotherByteReleasesASend) {
    start(1, 2400);
    com[0].type("a\x13" "b\x11" "c");
    EXPECT_EQ(read_all(), "abc");
    EXPECT_FALSE(com_port.xoff_received);

    com[0].type("\x13");
    next();
    EXPECT_TRUE(com_port.xoff_received);
    int reads = 0;
    com[0].on_read = [&] {
        if (++reads == 50) com[0].type("z");
    };
    EXPECT_EQ(com_putc('q'), 'q');
    EXPECT_GE(reads, 50) << "held until a byte came";
    EXPECT_EQ(com[0].sent, "q");
    EXPECT_EQ(read_all(), "z") << "the releasing byte is data";

    com[0].type("\x13");
    next();
    com[0].on_read = [&] { com[0].hang_up(); };
    EXPECT_EQ(com_putc('w'), 'w') << "carrier loss ends the hold";
}

TEST_F(ComUart, FullRingKeepsWhatIsWaitingAndDropsTheRest) {
    start(1, 2400);
    std::string sent;
    for (int i = 0; i < 1100; ++i) sent += static_cast<char>('A' + i % 26);
    com[0].type(sent);
    for (int i = 0; i < 200; ++i) next();
    EXPECT_EQ(com[0].incoming.size(), 0u);
    const std::string got = read_all();
    EXPECT_EQ(got, sent.substr(0, 1023));
}

TEST_F(ComUart, CarrierFollowsTheModem) {
    start(1, 2400);
    EXPECT_EQ(com_carrier(), 1);
    com[0].hang_up();
    EXPECT_EQ(com_carrier(), 0);
}

TEST_F(ComUart, LocalModeIsInert) {
    call_context.baud = 0;
    call_context.port = 0;
    com_detect_fossil();
    com_open(0);
    EXPECT_EQ(com_putc('x'), 0);
    EXPECT_EQ(com_getc(), 0);
    EXPECT_EQ(com_char_waiting(), 0);
    EXPECT_EQ(com_carrier(), 1);
    for (const auto& line : com) EXPECT_EQ(line.open_calls, 0);
}

}  // namespace
