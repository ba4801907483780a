/*
 * Drives interrupt 14h in its two forms: a FOSSIL driver that queues bytes to one scripted line,
 * and the BIOS service that works a UART directly. Tests put a function number in AH, play the far
 * end by typing, hanging up or refusing output, and read status bits from the returned registers.
 * The driver takes in and sends bytes while it is being called, so several status calls here serve
 * only to let it catch up with the line. Services are set before each boot, which decides what
 * answers the interrupt. Waits run on a fake clock, so time-outs take no real time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/bios_time.h"
#include "pc/host/boot.h"
#include "pc/host/services.h"
#include "pc/dos.h"
#include "pc/fossil.h"
#include "pc/machine.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"

namespace {

// Follows the vector for interrupt 14h and reads the word 6 bytes past the entry point, where a
// driver keeps its signature. The cast keeps the offset within 16 bits.
uint16_t signature_word() {
    const pc::FarPtr v = pc::dos_get_vector(0x14);
    return pc::peekw(v.seg, static_cast<uint16_t>(v.off + 6));
}

// Issues one call and returns the registers as the handler left them. Ports count from 0, so the
// default of 1 names the second one, where the BIOS tests have their UART.
pc::Regs call14(uint8_t ah, uint8_t al = 0, uint16_t dx = 1) {
    pc::Regs r;
    r.ah() = ah;
    r.al() = al;
    r.dx = dx;
    pc::intr(0x14, r);
    return r;
}

class Fossil : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc::MachineConfig config;
        // Both UARTs are wired up although the driver does not use them, so a test can show that
        // they stay closed.
        pc::host_services().com = {&com1, &com2, nullptr, nullptr};
        pc::host_services().fossil = &line;
        pc::boot(config, pc::host_services());
        // The clock moves on by this step when the machine idles; without it a wait with a time
        // limit would not end.
        clock.set_idle_step(55);
    }
    // Initialises the driver and then turns on both kinds of flow control: in function 0Fh, bit 0
    // is XON/XOFF and bit 1 is CTS. A failed ASSERT leaves only this helper, and the test that
    // called it goes on.
    void init(uint16_t dx = 1) {
        pc::Regs r = call14(0x04, 0, dx);
        ASSERT_EQ(r.ax, 0x1954);
        call14(0x0F, 0x03, dx);
    }
    test::ScriptedLine line;
    test::ScriptedLine com1, com2;
};

TEST_F(Fossil, EntryCarriesTheSignatureOnlyWhenLoaded) {
    EXPECT_EQ(signature_word(), 0x1954);
    EXPECT_EQ(pc::dos_get_vector(0x14), pc::fossil_entry);
    pc::host_services().fossil = nullptr;
    // The vector is set at boot, so taking the driver out of the services has an effect only after
    // booting again.
    pc::boot(pc::MachineConfig{}, pc::host_services());
    EXPECT_NE(signature_word(), 0x1954) << "the BIOS serial service has no signature";
}

TEST_F(Fossil, InitialiseOpensTheLineAndRaisesDtr) {
    call14(0x03);
    EXPECT_EQ(line.open_calls, 0) << "the line opens with the driver's initialise";
    pc::Regs r = call14(0x04);
    EXPECT_EQ(r.ax, 0x1954);
    EXPECT_EQ(r.bl(), 0x0F) << "highest function served";
    EXPECT_EQ(line.open_calls, 1);
    // A single change of the control lines, with both raised together.
    EXPECT_EQ(line.controls, (std::vector<test::ScriptedLine::Control>{{true, true}}));
    call14(0x05);
    EXPECT_EQ(line.controls.size(), 1u) << "de-initialising leaves DTR up";
    EXPECT_EQ(com1.open_calls + com2.open_calls, 0) << "the UARTs are never touched";
}

TEST_F(Fossil, ServesWhicheverPortTheProgramNames) {
    // Ports 0 to 3 all lead to the same line, so the four digits arrive there in order; port 7
    // gets an error in the top bit.
    for (uint16_t dx = 0; dx < 4; ++dx) {
        SCOPED_TRACE(dx);
        init(dx);
        call14(0x01, static_cast<uint8_t>('0' + dx), dx);
    }
    call14(0x08);  // until the queue is empty
    EXPECT_EQ(line.sent, "0123");
    EXPECT_EQ(call14(0x03, 0, 7).ax & 0x8000, 0x8000) << "no such port";
}

// Bits 7-5 of the code pick the rate, 4-3 the parity, 2 the stop bits and 1-0 the data bits. BAh
// is 101 11 0 10: 2400 bit/s, even, one stop bit, 7 data bits. 0Fh is 000 01 1 11: 19200, odd, two
// stop bits, 8 data bits. Bit 3 enables parity, so 13h, with bit 4 alone, has none.
TEST_F(Fossil, RateCodesSetSpeedAndFormat) {
    init();
    const struct {
        uint8_t code;
        uint32_t speed;
        pc::LineFormat format;
    } cases[] = {
        {0x43, 300, {8, pc::Parity::none, 1}},   {0x83, 1200, {8, pc::Parity::none, 1}},
        {0xA3, 2400, {8, pc::Parity::none, 1}},  {0xC3, 4800, {8, pc::Parity::none, 1}},
        {0xE3, 9600, {8, pc::Parity::none, 1}},  {0x03, 19200, {8, pc::Parity::none, 1}},
        {0x23, 38400, {8, pc::Parity::none, 1}}, {0xBA, 2400, {7, pc::Parity::even, 1}},
        {0x0F, 19200, {8, pc::Parity::odd, 2}},  {0x13, 19200, {8, pc::Parity::none, 1}},  // even without enable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        call14(0x00, c.code);
        ASSERT_FALSE(line.speeds.empty());
        EXPECT_EQ(line.speeds.back(), c.speed);
        EXPECT_EQ(line.formats.back(), c.format);
    }
}

TEST_F(Fossil, StatusAndReceive) {
    init();
    pc::Regs r = call14(0x03);
    EXPECT_EQ(r.ah() & 0x01, 0) << "nothing received";
    EXPECT_EQ(r.ah() & 0x20, 0x20) << "room to send";
    EXPECT_EQ(r.al() & 0x88, 0x88) << "carrier, and bit 3 always set";
    line.type("hi");
    EXPECT_EQ(call14(0x03).ah() & 0x01, 0x01);
    // All of AX is compared, so AH must be 0 with a received byte. That is also how data FFh
    // differs from the FFFFh that a peek gives for an empty buffer.
    EXPECT_EQ(call14(0x02).ax, 'h');
    EXPECT_EQ(call14(0x02).ax, 'i');
    EXPECT_EQ(call14(0x03).ah() & 0x01, 0);
    line.type("\xFF");
    EXPECT_EQ(call14(0x02).ax, 0xFF) << "FFh is data";
}

TEST_F(Fossil, ReceiveTimesOut) {
    init();
    const pc::DateTime before = clock.now();
    pc::Regs r = call14(0x02);
    EXPECT_EQ(r.ah() & 0x80, 0x80);
    const int waited = pc::seconds_of_day(clock.now()) - pc::seconds_of_day(before);
    // The times are whole seconds, so a wait of about five may count as one more or less.
    EXPECT_GE(waited, 4);
    EXPECT_LE(waited, 6);
    line.hang_up();
    const pc::DateTime hung = clock.now();
    EXPECT_EQ(call14(0x02).ah() & 0x80, 0x80);
    EXPECT_EQ(pc::seconds_of_day(clock.now()), pc::seconds_of_day(hung)) << "no carrier: at once";
}

TEST_F(Fossil, CarrierStaysUntilTheBytesReceivedBeforeTheHangUpAreRead) {
    init();
    line.type("ok");
    // Lets the driver take the two bytes in before the carrier drops; they then hold the carrier
    // bit up until the second one is read.
    call14(0x03);
    line.hang_up();
    EXPECT_EQ(call14(0x03).al() & 0x80, 0x80);
    call14(0x02);
    EXPECT_EQ(call14(0x03).al() & 0x80, 0x80);
    call14(0x02);
    EXPECT_EQ(call14(0x03).al() & 0x80, 0x00);
}

TEST_F(Fossil, XonXoffOnTransmitHoldsTheQueueAndIsNeverReceived) {
    init();
    // The driver reads the "a" and the XOFF during the transmit call below, so X is queued and
    // stays there.
    line.type("a\x13");
    pc::Regs r = call14(0x01, 'X');
    EXPECT_EQ(r.ah() & 0x80, 0) << "queued at once";
    EXPECT_EQ(r.ah() & 0x40, 0) << "the queue is not empty";
    EXPECT_EQ(line.sent, "");
    line.type("b");  // only XON releases
    // The received bytes come out as "a" and "b", with the XOFF between them taken away.
    EXPECT_EQ(call14(0x02).ax, 'a');
    EXPECT_EQ(call14(0x02).ax, 'b');
    EXPECT_EQ(line.sent, "");
    line.type("\x11");
    r = call14(0x03);
    EXPECT_EQ(line.sent, "X");
    EXPECT_EQ(r.ah() & 0x60, 0x60) << "queue empty, room to send";
    EXPECT_EQ(r.ah() & 0x01, 0) << "XON and XOFF are not data";

    line.type("\x13");
    call14(0x01, 'Y');
    // X went out on the XON and Y waits behind a new XOFF; switching flow control off lets it go.
    // From then on 13h and 11h reach the program like other bytes.
    call14(0x0F, 0x00);  // flow control off releases the hold; the bytes are data
    EXPECT_EQ(line.sent, "XY");
    line.type("\x13\x11");
    EXPECT_EQ(call14(0x02).ax, 0x13);
    EXPECT_EQ(call14(0x02).ax, 0x11);
}

TEST_F(Fossil, HeldOutputFillsTheQueueThenTransmitWaitsUntilXon) {
    init();
    line.type("\x13");
    int queued = 0;
    // Bit 5 of AH means room to send. Function 0Bh queues without waiting and answers 1, or 0 when
    // full, so the loop stops just as the queue fills.
    while (call14(0x03).ah() & 0x20) {
        ASSERT_EQ(call14(0x0B, 'q').ax, 1);
        ++queued;
        ASSERT_LT(queued, 65536);
    }
    EXPECT_GE(queued, 2048) << "a few KB, as drivers have";
    EXPECT_LE(queued, 16384);
    EXPECT_EQ(call14(0x0B, 'n').ax, 0) << "no room: not queued";
    int reads = 0;
    line.on_read = [&] {
        // The XON arrives while the transmit call is waiting for room, so that call has to keep
        // reading the line or it would never end.
        if (++reads == 20) line.type("\x11");
    };
    pc::Regs r = call14(0x01, 'w');
    EXPECT_GE(reads, 20) << "waited for room";
    EXPECT_EQ(r.ah() & 0x80, 0);
    line.on_read = nullptr;
    call14(0x08);  // flush: wait until everything is out
    // The order is kept and "n", refused when the queue was full, is absent.
    EXPECT_EQ(line.sent, std::string(static_cast<std::size_t>(queued), 'q') + "w");
    EXPECT_EQ(call14(0x03).ah() & 0x40, 0x40);
}

TEST_F(Fossil, AHangUpEndsEveryWaitAndDropsTheQueue) {
    // Whatever holds output, the carrier going ends the wait at once.
    const struct {
        const char* what;
        std::function<void(test::ScriptedLine&)> hold;
    } holds[] = {
        {"XOFF", [](test::ScriptedLine& l) { l.type("\x13"); }},
        {"no CTS", [](test::ScriptedLine& l) { l.modem.cts = false; }},
        {"host stalled", [](test::ScriptedLine& l) { l.accept_output = false; }},
    };
    for (const auto& h : holds) {
        SCOPED_TRACE(h.what);
        // A new line clears the bytes, hooks and modem state of the previous round, and the boot
        // below starts the driver afresh on it.
        line = test::ScriptedLine{};
        pc::MachineConfig config;
        pc::host_services().fossil = &line;
        pc::boot(config, pc::host_services());
        init();
        h.hold(line);
        // Fills the queue without waiting, so that the transmit below has to wait for room.
        while (call14(0x0B, 'q').ax == 1) {
        }
        int reads = 0;
        line.on_read = [&] {
            // Drops the carrier on the fifth read, in the middle of the waiting transmit call.
            if (++reads == 5) line.hang_up();
        };
        const pc::DateTime before = clock.now();
        pc::Regs r = call14(0x01, 'X');
        EXPECT_EQ(r.ah() & 0x80, 0x80) << "not sent";
        EXPECT_EQ(r.ah() & 0x40, 0x40) << "the queue was dropped";
        EXPECT_LE(pc::seconds_of_day(clock.now()) - pc::seconds_of_day(before), 1);
        EXPECT_EQ(call14(0x03).al() & 0x80, 0) << "no carrier";
        // The host takes output again, so in the stalled case the empty result shows that the
        // queue was thrown away and not merely held.
        line.accept_output = true;
        EXPECT_EQ(call14(0x01, 'Y').ah() & 0x80, 0x80) << "without carrier every byte is dropped at once";
        call14(0x08);
        EXPECT_EQ(line.sent, "");
    }
}

TEST_F(Fossil, TheLineIsReadPastAFullBufferSoItsEndIsSeen) {
    init();
    // The buffer holds 4096 bytes, so exactly the a's fit; the 3000 b's are read from the line and
    // dropped, which raises the overrun bit.
    line.type(std::string(4096, 'a') + std::string(3000, 'b'));
    pc::Regs r = call14(0x03);
    EXPECT_EQ(r.ah() & 0x03, 0x03) << "data waiting, and an overrun";
    EXPECT_EQ(call14(0x03).ah() & 0x02, 0) << "the overrun is reported once";
    EXPECT_TRUE(line.incoming.empty()) << "nothing left unread on the line";
    // Peeking leaves the byte in place: the loop below still counts all 4096.
    EXPECT_EQ(call14(0x0C).ax, 'a') << "peek";
    int got = 0;
    while (call14(0x03).ah() & 0x01) {
        ASSERT_EQ(call14(0x02).ax, 'a') << "the newest bytes were dropped";
        ++got;
    }
    EXPECT_EQ(got, 4096);
    EXPECT_EQ(call14(0x0C).ax, 0xFFFF);

    line.type("xyz");
    // Moves the bytes from the line into the driver's buffer, so the purge has something to
    // remove.
    call14(0x03);
    call14(0x0A);  // purge input
    EXPECT_EQ(call14(0x03).ah() & 0x01, 0);
    // XOFF keeps "p" in the queue until it is purged. The XON afterwards releases the hold, and
    // still nothing is sent.
    line.type("\x13");
    call14(0x01, 'p');
    call14(0x09);  // purge output
    EXPECT_EQ(call14(0x03).ah() & 0x40, 0x40);
    line.type("\x11");
    call14(0x03);
    EXPECT_EQ(line.sent, "");
}

// A line that takes output again after ten reads gets all of "bye". One that never does loses it
// when the wait runs out, within three seconds. Under XOFF the line becoming ready changes
// nothing, as no XON follows, and the bytes are dropped too.
TEST_F(Fossil, DeinitialiseSendsWhatIsQueuedButDoesNotWaitLong) {
    const struct {
        const char* what;
        int stalled_reads;  // reads before the host takes output again; -1 never
        bool xoff;
        std::string sent;
    } cases[] = {
        {"a slow reader", 10, false, "bye"},
        {"a reader who never reads", -1, false, ""},
        {"output held", 10, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        line = test::ScriptedLine{};
        pc::MachineConfig config;
        pc::host_services().fossil = &line;
        pc::boot(config, pc::host_services());
        init();
        if (c.xoff) line.type("\x13");
        // Set before the bytes are queued; a line that takes output would otherwise have them
        // before the driver is closed.
        line.accept_output = false;
        for (const char ch : std::string("bye")) call14(0x01, static_cast<uint8_t>(ch));
        int reads = 0;
        line.on_read = [&] {
            // The count starts from 1, so -1 is never reached and the host stays stalled.
            if (++reads == c.stalled_reads) line.accept_output = true;
        };
        const pc::DateTime before = clock.now();
        call14(0x05);
        EXPECT_EQ(line.sent, c.sent);
        EXPECT_LE(pc::seconds_of_day(clock.now()) - pc::seconds_of_day(before), 3);
        EXPECT_EQ(call14(0x03).ah() & 0x40, 0x40) << "nothing left queued";
    }
}

TEST_F(Fossil, CarrierHeldForUnreadBytesOnlyBriefly) {
    init();
    line.type("ok");
    call14(0x03);
    line.hang_up();
    EXPECT_EQ(call14(0x03).al() & 0x80, 0x80) << "the bytes before the hang-up are the caller's";
    // A second without reading ends the grace period: the carrier bit falls, but the bytes stay in
    // the buffer.
    clock.advance_ms(1000);
    EXPECT_EQ(call14(0x03).al() & 0x80, 0) << "but they do not keep the call up for long";
    EXPECT_EQ(call14(0x02).ax, 'o') << "and can still be read";
}

TEST_F(Fossil, TransmitGivesUpWithoutCarrier) {
    init();
    line.type("\x13");
    // Takes in the XOFF before the hook is set, so the hold is in place and the hang-up comes only
    // with the next read, inside the transmit call.
    call14(0x03);
    line.on_read = [&] { line.hang_up(); };
    pc::Regs r = call14(0x01, 'X');
    EXPECT_EQ(r.ah() & 0x80, 0x80);
    EXPECT_EQ(line.sent, "");
}

// On a real clock the queue goes to the line at the machine's round, a few
// hundred entries apart; whatever is queued reaches the line before the
// machine waits, so a prompt is out before the door waits for its answer.
TEST_F(Fossil, QueuedOutputReachesTheLineBeforeTheMachineWaits) {
    // Claims to be a real clock but stands still, so the bytes are not sent merely because time
    // passes between the calls.
    struct StillRealClock final : pc::Clock {
        pc::DateTime now() override { return {2026, 12, 22, 12, 0, 0, 0}; }
        bool is_real() const override { return true; }
    } real;
    struct Recorder final : pc::HostWait {
        const test::ScriptedLine* line = nullptr;
        std::vector<std::string> sent_at_wait;
        // Keeps a copy of what had reached the line at the moment of each wait, which shows the
        // order of sending and waiting.
        void wait(int) override { sent_at_wait.push_back(line->sent); }
    } recorder;
    recorder.line = &line;
    pc::host_services().clock = &real;
    pc::host_services().wait = &recorder;
    pc::boot(pc::MachineConfig{}, pc::host_services());
    init();
    call14(0x01, 'o');
    call14(0x01, 'k');
    EXPECT_EQ(line.sent, "") << "queued until a round";
    pc::Regs r;
    r.ax = 0x1680;  // the program gives up its time slice
    pc::intr(0x2F, r);
    // One wait, with both bytes already out when it began.
    EXPECT_EQ(recorder.sent_at_wait, (std::vector<std::string>{"ok"}));
    // The clock and the recorder are local, so the fixture's own are put back before they go out
    // of scope.
    pc::host_services().clock = &clock;
    pc::host_services().wait = &no_wait;
}

TEST_F(Fossil, CtsHoldsTransmitWhenAsked) {
    init();
    line.modem.cts = false;
    call14(0x01, 'c');
    // Gives the driver a chance to send; the line stays silent because CTS is down, not because no
    // call was made.
    call14(0x03);
    EXPECT_EQ(line.sent, "") << "queued while CTS is down";
    line.modem.cts = true;
    call14(0x03);
    EXPECT_EQ(line.sent, "c");
    // With bit 1 clear the driver ignores CTS, so "d" goes out although the signal is down.
    call14(0x0F, 0x01);  // XON/XOFF only: CTS no longer matters
    line.modem.cts = false;
    call14(0x01, 'd');
    call14(0x08);
    EXPECT_EQ(line.sent, "cd");
}

class BiosSerial : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc::MachineConfig config;
        // Only the second port has a line and this fixture installs no driver, so the BIOS service
        // answers and works on the UART of port 1.
        pc::host_services().com = {nullptr, &com2, nullptr, nullptr};
        pc::boot(config, pc::host_services());
        clock.set_idle_step(55);
    }
    test::ScriptedLine com2;
};

TEST_F(BiosSerial, WorksTheUartThroughItsPorts) {
    call14(0x00, 0xA3);  // 2400 bit/s, 8N1
    EXPECT_EQ(com2.speeds, (std::vector<uint32_t>{2400}));
    EXPECT_EQ(com2.formats.back(), (pc::LineFormat{8, pc::Parity::none, 1}));
    EXPECT_EQ(call14(0x01, 'B').ah() & 0x80, 0);
    // There is no queue here: the byte is on the line by the time the call returns.
    EXPECT_EQ(com2.sent, "B");
    com2.type("r");
    pc::Regs r = call14(0x03);
    EXPECT_EQ(r.ah() & 0x01, 0x01);
    EXPECT_EQ(r.al() & 0x80, 0x80);
    r = call14(0x02);
    EXPECT_EQ(r.ah() & 0x80, 0);
    EXPECT_EQ(r.al(), 'r');
    EXPECT_EQ(call14(0x02).ah() & 0x80, 0x80) << "nothing more: time-out";
    // With CTS down the transmit waits for it and gives up: bit 7 of AH is set and "C" is not kept
    // for later.
    com2.modem.cts = false;
    EXPECT_EQ(call14(0x01, 'C').ah() & 0x80, 0x80) << "no CTS: time-out";
    EXPECT_EQ(com2.sent, "B");
}

}  // namespace
