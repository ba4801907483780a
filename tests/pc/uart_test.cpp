/*
 * Checks an emulated serial port by reading and writing its registers while scripted lines stand
 * in for the host side. Tests queue incoming bytes or change modem signals on a line, touch a port
 * so that the machine notices, then compare register values with what the line recorded. The
 * interrupt fixture builds on the plain one: it adds a handler, opens the controller's mask and
 * turns the FIFOs on, but leaves IER and OUT2 to each test. Requests are taken at the entry point
 * after the access that raised them, so those tests make one more harmless access before they look
 * at the handler's results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios_time.h"
#include "pc/host/boot.h"
#include "pc/host/services.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint16_t com1 = 0x3F8;
// The names follow the read side. Writing rbr sends a byte, writing iir sets FIFO control, and
// with DLAB on rbr and ier are the low and high bytes of the divisor.
constexpr uint16_t rbr = com1, ier = com1 + 1, iir = com1 + 2, lcr = com1 + 3, mcr = com1 + 4, lsr = com1 + 5,
                   msr = com1 + 6, scr = com1 + 7;

class Uart : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        boot_with(pc::UartModel::i16550);
    }
    // The lines have to be in the host services before the boot that uses them. A test may call
    // this again to change the model or the clock; vectors, masks and UART registers are then set
    // up afresh.
    void boot_with(pc::UartModel model) {
        pc::MachineConfig config;
        config.uart = model;
        pc::host_services().com = {&line, &line2, nullptr, nullptr};
        pc::boot(config, pc::host_services());
    }
    // The entry point of the program's next instruction: a request raised
    // by the last access is taken here.
    static void next() { pc::inp(0x300); }
    // Each pass can pull further bytes from the host, so this empties the line as well as the
    // receiver: 40 queued bytes come out even through a single holding register.
    std::string drain() {
        std::string got;
        while (pc::inp(lsr) & 0x01) got += static_cast<char>(pc::inp(rbr));
        return got;
    }
    test::ScriptedLine line;
    test::ScriptedLine line2;
};

TEST_F(Uart, LineOpensOnTheProgramsFirstAccessToItsPort) {
    // 21h is the interrupt controller's mask and 2FDh the second port's line status, so only line2
    // is opened by these two reads.
    pc::inp(0x21);
    pc::inp(0x2FD);
    EXPECT_EQ(line.open_calls, 0) << "touching another port does not open COM1's line";
    EXPECT_EQ(line2.open_calls, 1);
    pc::inp(iir);
    pc::inp(lsr);
    EXPECT_EQ(line.open_calls, 1) << "opened once";
    EXPECT_TRUE(line.controls.empty()) << "opening raises or drops nothing (DTR stays as the BBS left it)";
}

TEST_F(Uart, PortWhoseLineWillNotOpenIsAModemWithoutACall) {
    line.fail_open = true;
    line.type("x");
    EXPECT_EQ(pc::inp(msr) & 0xF0, 0x30) << "CTS and DSR, so nothing waits to send; no RI, no carrier";
    EXPECT_EQ(pc::inp(lsr) & 0x61, 0x60) << "nothing received; sent bytes go nowhere";
    pc::outp(rbr, 'a');
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(line.read_calls, 0);
}

TEST_F(Uart, DivisorLatchSetsTheSpeedWhenItIsClosed) {
    pc::outp(lcr, 0x83);
    // 115200 / 48 = 2400, the speed expected once DLAB goes off.
    pc::outp(rbr, 48);
    pc::outp(ier, 0);
    EXPECT_EQ(pc::inp(rbr), 48) << "DLAB on: offset 0 is the divisor's low byte";
    EXPECT_EQ(pc::inp(ier), 0);
    EXPECT_TRUE(line.speeds.empty()) << "applied once the latch is closed";
    pc::outp(lcr, 0x03);
    EXPECT_EQ(line.speeds, (std::vector<uint32_t>{2400}));
    pc::outp(ier, 0x0F);
    EXPECT_EQ(pc::inp(ier), 0x0F) << "DLAB off: offset 1 is IER again";

    // The same divisor again changes nothing on the host; a new one does.
    pc::outp(lcr, 0x83);
    pc::outp(lcr, 0x03);
    pc::outp(lcr, 0x83);
    // Only the low byte is rewritten. The high byte is still 0 from before, so the divisor is 1
    // and the speed 115200.
    pc::outp(rbr, 1);
    pc::outp(lcr, 0x03);
    EXPECT_EQ(line.speeds, (std::vector<uint32_t>{2400, 115200}));
}

TEST_F(Uart, LineControlSetsTheFormat) {
    // Bits 0-1 give the word length less five, bit 2 the second stop bit, bits 3-5 the parity. For
    // example 1Ah is 0001 1010: length 2 + 5 = 7, one stop bit, parity field 011 for even.
    const struct {
        uint8_t lcr;
        pc::LineFormat format;
    } cases[] = {
        {0x03, {8, pc::Parity::none, 1}}, {0x1A, {7, pc::Parity::even, 1}}, {0x0F, {8, pc::Parity::odd, 2}},
        {0x00, {5, pc::Parity::none, 1}}, {0x2B, {8, pc::Parity::mark, 1}}, {0x3A, {7, pc::Parity::space, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lcr);
        pc::outp(lcr, c.lcr);
        EXPECT_EQ(pc::inp(lcr), c.lcr);
        ASSERT_FALSE(line.formats.empty());
        EXPECT_EQ(line.formats.back(), c.format);
    }
    // The loop ended on 3Ah, so writing it once more must add no entry.
    const std::size_t seen = line.formats.size();
    pc::outp(lcr, 0x3A);
    EXPECT_EQ(line.formats.size(), seen) << "only changes reach the host";
}

TEST_F(Uart, ModemControlDrivesDtrAndRtsOnChangeOnly) {
    // 0Bh is DTR, RTS and OUT2. Of the four writes only the first and third change DTR or RTS,
    // which is why two entries are expected.
    pc::outp(mcr, 0x0B);
    pc::outp(mcr, 0x0B);
    pc::outp(mcr, 0x09);  // RTS off, as a port is closed
    pc::outp(mcr, 0x01);  // OUT2 off: no line change
    EXPECT_EQ(line.controls, (std::vector<test::ScriptedLine::Control>{{true, true}, {true, false}}));
    EXPECT_EQ(pc::inp(mcr), 0x01);
}

// The handler is installed as a plain function without captures, so its results live outside the
// fixture. They outlast a test and are cleared in SetUp.
int isr_calls = 0;
std::string isr_bytes;
std::vector<uint8_t> isr_iirs;
// Reads the identification once, since that read can itself clear a request, and records it.
// Masking with 07h lets received data (C4h) and the time-out (CCh) take the same path, which
// empties the receiver. The final write is the end-of-interrupt; without it the controller would
// hold back the next request on this level.
void receive_isr() {
    ++isr_calls;
    const uint8_t id = pc::inp(iir);
    isr_iirs.push_back(id);
    if ((id & 0x07) == 0x04) {
        do {
            isr_bytes += static_cast<char>(pc::inp(rbr));
        } while (pc::inp(lsr) & 0x01);
    }
    pc::outp(0x20, 0x20);
}

class UartInterrupts : public Uart {
protected:
    void SetUp() override {
        Uart::SetUp();
        isr_calls = 0;
        isr_bytes.clear();
        isr_iirs.clear();
        // COM1 uses IRQ 4: vector 8 + 4 = 0Ch, and mask bit 4 (10h) is cleared to let it through.
        pc::dos_set_vector(0x0C, pc::far_fn(receive_isr));
        pc::outp(0x21, static_cast<uint8_t>(pc::inp(0x21) & ~0x10));
        pc::outp(iir, 0x01);  // FIFOs on, trigger at one byte
    }
};

TEST_F(UartInterrupts, Out2GatesTheInterruptLine) {
    pc::outp(ier, 0x01);
    pc::outp(mcr, 0x03);
    line.type("ab");
    next();
    EXPECT_EQ(isr_calls, 0) << "without OUT2 the request never reaches the controller";
    EXPECT_EQ(pc::inp(lsr) & 0x01, 0x01);
    // The bytes were already waiting when OUT2 went on. The pending request then gets through, and
    // one handler call takes both.
    pc::outp(mcr, 0x0B);
    next();
    EXPECT_EQ(isr_calls, 1);
    EXPECT_EQ(isr_bytes, "ab");
}

// Closes one gate at a time between UART and handler: IER, the controller's mask, the processor's
// interrupt flag. A request blocked at one of them is kept, not lost, and runs once the gate
// opens.
TEST_F(UartInterrupts, ReceiveInterruptNeedsIerAndAnOpenMask) {
    pc::outp(mcr, 0x0B);
    line.type("a");
    next();
    EXPECT_EQ(isr_calls, 0) << "IER off";
    pc::outp(0x21, static_cast<uint8_t>(pc::inp(0x21) | 0x10));
    pc::outp(ier, 0x01);
    next();
    EXPECT_EQ(isr_calls, 0) << "masked at the controller";
    pc::outp(0x21, static_cast<uint8_t>(pc::inp(0x21) & ~0x10));
    next();
    EXPECT_EQ(isr_calls, 1);
    pc::disable();
    line.type("b");
    next();
    EXPECT_EQ(isr_calls, 1) << "held while interrupts are disabled";
    // Enabling takes the held request by itself; no further port access is needed before the
    // check.
    pc::enable();
    EXPECT_EQ(isr_calls, 2);
    EXPECT_EQ(isr_bytes, "ab");
}

// On a real clock the machine looks at the host only every few entries;
// a byte that comes while the program touches no port of the UART still
// reaches its handler within a few entries of any kind, and at once after
// the program gives up the processor.
TEST_F(UartInterrupts, OnARealClockAByteReachesTheHandlerWithoutThePortBeingTouched) {
    // Claims to be real, so the machine spaces out its looks at the host, yet the time never
    // moves. Only the number of entries can then bring the byte in, and the step counts do not
    // depend on how fast the test runs.
    struct StillRealClock final : pc::Clock {
        pc::DateTime now() override { return {2026, 12, 22, 12, 0, 0, 0}; }
        bool is_real() const override { return true; }
    } real;
    // One way of entering the machine, with the most entries it may take before the handler has
    // run.
    struct Case {
        const char* then;
        void (*step)();
        int most_steps;
    };
    const Case cases[] = {
        {"other software interrupts", [] { pc::bios_ticks(); }, 260},
        {"other ports", [] { next(); }, 260},
        {"a release", [] {
             pc::Regs r;
             // AX=1680h on interrupt 2Fh is the call with which a program releases its time slice.
             r.ax = 0x1680;
             pc::intr(0x2F, r);
         }, 1},
        // Reading the UART itself does not look at the host: the byte comes
        // with the round, as for any other access.
        {"reads of its line status", [] { (void)pc::inp(lsr); }, 260},
    };
    // The clock is exchanged before the new boot, and the handler set-up from the fixture is then
    // repeated for the rebooted machine.
    pc::host_services().clock = &real;
    boot_with(pc::UartModel::i16550);
    pc::dos_set_vector(0x0C, pc::far_fn(receive_isr));
    pc::outp(0x21, static_cast<uint8_t>(pc::inp(0x21) & ~0x10));
    pc::outp(iir, 0x01);
    pc::outp(ier, 0x01);
    pc::outp(mcr, 0x0B);
    for (int i = 0; i < 100; ++i) next();  // whatever the open found
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        isr_calls = 0;
        isr_bytes.clear();
        line.type("q");
        int steps = 0;
        // The cap ends the loop if the byte never arrives. It lies above each case's limit, so
        // that also fails the check on steps.
        while (isr_calls == 0 && steps < 1000) {
            c.step();
            ++steps;
        }
        EXPECT_EQ(isr_bytes, "q");
        EXPECT_LE(steps, c.most_steps);
    }
    // The local clock dies with this function, so the services must point at the fixture's clock
    // again. The loop uses only EXPECT checks, which do not return early and skip this.
    pc::host_services().clock = &clock;
}

TEST_F(UartInterrupts, FifoTriggerLevelsAndTheCharacterTimeOut) {
    // The top two bits of the FIFO control value choose the trigger level.
    const struct {
        uint8_t fcr;
        std::size_t level;
    } cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
    pc::outp(mcr, 0x0B);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fcr);
        pc::outp(iir, c.fcr);
        pc::outp(ier, 0x01);
        // For level 4, three bytes first give the time-out, then four give received data. The
        // handler empties the FIFO in between, so the second count starts from zero. Level 1 has
        // no count below it to try.
        if (c.level > 1) {
            isr_iirs.clear();
            line.type(std::string(c.level - 1, 'x'));
            next();
            ASSERT_EQ(isr_iirs.size(), 1u);
            EXPECT_EQ(isr_iirs[0], 0xCC) << "below the trigger: the time-out indication, FIFOs on";
        }
        isr_iirs.clear();
        line.type(std::string(c.level, 'y'));
        next();
        ASSERT_EQ(isr_iirs.size(), 1u);
        EXPECT_EQ(isr_iirs[0], 0xC4) << "at the trigger: received data available";
    }
}

TEST_F(UartInterrupts, HandlerThatStopsEarlyIsCalledAgain) {
    // A receive handler that takes one byte an entry (as one does that ends
    // its entry at a flow-control byte) still gets every byte.
    pc::dos_set_vector(0x0C, pc::far_fn([] {
        ++isr_calls;
        if ((pc::inp(iir) & 0x07) == 0x04) isr_bytes += static_cast<char>(pc::inp(rbr));
        pc::outp(0x20, 0x20);
    }));
    // The trigger is 14, but 30 bytes exceed the 16-byte FIFO, so it must refill between entries.
    // The last bytes fall below the trigger and arrive through the time-out, which the handler's
    // 07h mask also accepts.
    pc::outp(iir, 0xC1);
    pc::outp(mcr, 0x0B);
    pc::outp(ier, 0x01);
    line.type(std::string(30, 'z'));
    for (int i = 0; i < 100 && isr_bytes.size() < 30; ++i) next();
    EXPECT_EQ(isr_bytes, std::string(30, 'z'));
}

TEST_F(Uart, TakesFromTheHostOnlyWhatTheReceiverHolds) {
    line.type(std::string(40, 'q'));
    pc::inp(lsr);
    // A second read with the holding register still full must not fetch another byte.
    pc::inp(lsr);
    EXPECT_EQ(line.largest_read, 1u) << "FIFOs off: one holding register";
    EXPECT_EQ(line.incoming.size(), 39u) << "the rest waits on the host";
    EXPECT_EQ(drain(), std::string(40, 'q'));
    EXPECT_EQ(line.largest_read, 1u);
    pc::outp(iir, 0x01);
    // With the FIFO on, one read takes 16 of the 40 bytes and leaves 24 on the host.
    line.type(std::string(40, 'r'));
    pc::inp(lsr);
    EXPECT_EQ(line.largest_read, 16u);
    EXPECT_EQ(line.incoming.size(), 24u);
    EXPECT_EQ(drain(), std::string(40, 'r')) << "nothing overran";
    EXPECT_EQ(pc::inp(lsr) & 0x02, 0) << "no overrun";
}

TEST_F(Uart, InterruptIdentificationPriority) {
    pc::outp(iir, 0x01);
    pc::outp(mcr, 0x1B);  // loopback: the test drives every source itself
    // Entering loopback can change the modem inputs. Reading MSR drops those deltas, so the one
    // checked at the end comes from RTS alone.
    pc::inp(msr);
    pc::outp(ier, 0x0F);
    // THRE (on enabling) and a modem status change (RTS went on) are pending.
    pc::outp(mcr, 0x19);  // RTS off: CTS changes in loopback
    // Looped bytes land in the receiver at once. The first 16 stay and the 17th is lost, hence the
    // overrun and a drain that ends at 'p'.
    for (int i = 0; i < 17; ++i) pc::outp(rbr, static_cast<uint8_t>('a' + i));  // one more than fits: overrun
    EXPECT_EQ(pc::inp(iir), 0xC6) << "line status first";
    EXPECT_EQ(pc::inp(lsr) & 0x03, 0x03) << "data ready and overrun; reading clears the error";
    EXPECT_EQ(pc::inp(iir), 0xC4) << "then received data";
    EXPECT_EQ(drain(), "abcdefghijklmnop");
    EXPECT_EQ(pc::inp(iir), 0xC2) << "then THRE, cleared by this read";
    EXPECT_EQ(pc::inp(iir), 0xC0) << "then modem status";
    EXPECT_EQ(pc::inp(msr) & 0x01, 0x01);
    EXPECT_EQ(pc::inp(iir), 0xC1) << "nothing left";
    // The trigger is now four, so the single byte that follows stays below it.
    pc::outp(iir, 0x41);
    pc::outp(rbr, 'x');
    EXPECT_EQ(pc::inp(iir) & 0x0F, 0x0C) << "a byte below the trigger level shows as the time-out";
}

TEST_F(Uart, ThreInterruptComesBackAfterEachByte) {
    pc::outp(ier, 0x02);
    EXPECT_EQ(pc::inp(iir), 0x02) << "enabling it with THR empty interrupts at once; 16550 FIFOs off";
    // The identification read above reported THRE and thereby cleared it, although THR is still
    // empty.
    EXPECT_EQ(pc::inp(iir), 0x01);
    pc::outp(rbr, 'a');
    EXPECT_EQ(pc::inp(iir), 0x02);
    EXPECT_EQ(line.sent, "a");
    line.accept_output = false;
    pc::outp(rbr, 'b');
    EXPECT_EQ(pc::inp(iir), 0x01) << "the host took nothing: THR stays full";
    EXPECT_EQ(pc::inp(lsr) & 0x60, 0x00);
    line.accept_output = true;
    // An unrelated access is enough for the machine to offer the waiting byte to the host again.
    pc::inp(0x300);
    EXPECT_EQ(pc::inp(iir), 0x02) << "room again";
}

TEST_F(Uart, LineStatusFollowsTheHost) {
    EXPECT_EQ(pc::inp(lsr), 0x60);
    line.type("k");
    EXPECT_EQ(pc::inp(lsr), 0x61);
    line.accept_output = false;
    EXPECT_EQ(pc::inp(lsr), 0x61) << "THR is empty until a byte waits in it";
    pc::outp(rbr, 'x');
    EXPECT_EQ(pc::inp(lsr), 0x01) << "THRE and TEMT clear while the host cannot take the byte";
    EXPECT_EQ(pc::inp(rbr), 'k');
    EXPECT_EQ(pc::inp(lsr), 0x00);
    EXPECT_EQ(line.sent, "");
    line.accept_output = true;
    EXPECT_EQ(pc::inp(lsr), 0x60) << "the machine's round moved it on";
    EXPECT_EQ(line.sent, "x");
}

// The upper four bits are the levels, the lower four their changes since the last read. B0h is
// carrier, DSR and CTS; losing CTS and gaining RI gives E0h plus change bit 01h.
TEST_F(Uart, ModemStatusDeltaBits) {
    EXPECT_EQ(pc::inp(msr), 0xB0) << "CTS, DSR and carrier; no change yet";
    line.modem.cts = false;
    line.modem.ri = true;
    pc::inp(0x300);
    EXPECT_EQ(pc::inp(msr), 0xE1) << "CTS went: DCTS; RI came: no TERI yet";
    EXPECT_EQ(pc::inp(msr), 0xE0) << "reading cleared the deltas";
    line.modem.ri = false;
    line.modem.dcd = false;
    line.modem.dsr = false;
    EXPECT_EQ(pc::inp(msr), 0x0E) << "TERI on the trailing edge, DDSR, DDCD";
    EXPECT_GT(line.fresh_modem_reads, 0) << "an MSR read asks the host afresh";
}

TEST_F(Uart, ModemStatusInterrupt) {
    pc::outp(ier, 0x08);
    EXPECT_EQ(pc::inp(iir), 0x01);
    line.modem.dcd = false;
    // Modem status has identification 0, so 00h means pending and 01h means nothing pending.
    // Reading IIR does not clear it; the MSR read does.
    EXPECT_EQ(pc::inp(iir), 0x00);
    pc::inp(msr);
    EXPECT_EQ(pc::inp(iir), 0x01);
}

TEST_F(Uart, CarrierStaysUntilTheBytesReceivedBeforeTheHangUpAreRead) {
    EXPECT_EQ(pc::inp(msr) & 0x80, 0x80);
    pc::outp(iir, 0x01);
    line.type("bye");
    // Brings the three bytes into the receiver before the line hangs up.
    pc::inp(0x300);
    line.hang_up();
    EXPECT_EQ(pc::inp(msr) & 0x80, 0x80);
    EXPECT_EQ(drain(), "bye");
    // 88h covers carrier and its change bit: the level has gone and the change is reported only
    // now, after the drain.
    EXPECT_EQ(pc::inp(msr) & 0x88, 0x08) << "gone once they were read";
    line.type("late");
    EXPECT_EQ(pc::inp(msr) & 0x80, 0x00) << "stays down";
}

TEST_F(Uart, ScratchRegister) {
    pc::outp(scr, 0x5A);
    EXPECT_EQ(pc::inp(scr), 0x5A);
    boot_with(pc::UartModel::i8250);
    pc::outp(scr, 0x5A);
    EXPECT_EQ(pc::inp(scr), 0xFF) << "the 8250 has none";
}

TEST_F(Uart, OlderModelsHaveNoFifo) {
    for (const auto model : {pc::UartModel::i8250, pc::UartModel::i16450}) {
        boot_with(model);
        pc::outp(iir, 0xC1);
        // The write of C1h is ignored; a UART with its FIFOs on would answer C1h here.
        EXPECT_EQ(pc::inp(iir), 0x01) << "no FIFO bits";
        line.type("abc");
        pc::inp(lsr);
        pc::inp(lsr);
        EXPECT_EQ(line.incoming.size(), 2u) << "one holding register";
        EXPECT_EQ(drain(), "abc");
    }
}

TEST_F(Uart, FifoClearAndSwitchingEmptyTheReceiver) {
    pc::outp(iir, 0x01);
    line.type("abc");
    // This read moves the bytes into the receiver. Left on the host they would not be touched by
    // the clear and would turn up later. The same holds for "de" below.
    pc::inp(lsr);
    pc::outp(iir, 0x03);  // clear receive FIFO
    EXPECT_EQ(pc::inp(lsr) & 0x01, 0);
    line.type("de");
    pc::inp(lsr);
    pc::outp(iir, 0x00);  // FIFOs off
    EXPECT_EQ(pc::inp(lsr) & 0x01, 0);
    EXPECT_EQ(drain(), "");
}

TEST_F(Uart, LoopbackKeepsTheLineOutOfIt) {
    // Loopback with all four outputs on. DTR and RTS are set inside the UART, but the host line
    // must see neither them nor the byte sent.
    pc::outp(mcr, 0x1F);
    EXPECT_EQ(pc::inp(msr) & 0xF0, 0xF0) << "RTS, DTR, OUT1, OUT2 looped to CTS, DSR, RI, DCD";
    pc::outp(rbr, 'L');
    EXPECT_EQ(pc::inp(rbr), 'L');
    EXPECT_EQ(line.sent, "");
    EXPECT_TRUE(line.controls.empty());
    pc::outp(mcr, 0x10);
    EXPECT_EQ(pc::inp(msr) & 0xF0, 0x00);
}

TEST_F(Uart, SentBytesReachTheLine) {
    for (const char c : std::string("hello")) {
        // Waits for THRE. The loop has no limit of its own and ends because the scripted line
        // accepts output.
        while ((pc::inp(lsr) & 0x20) == 0) {}
        pc::outp(rbr, static_cast<uint8_t>(c));
    }
    EXPECT_EQ(line.sent, "hello");
    EXPECT_EQ(line2.sent, "");
}

}  // namespace
