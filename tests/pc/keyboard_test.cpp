#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "pc/bios_time.h"
#include "pc/host/console.h"
#include "pc/host/services.h"
#include "pc/dos.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "tests/support/test_machine.h"

namespace {

class QueueKeyboard final : public pc::KeyboardHost {
public:
    bool next_key(uint16_t& code, bool asked) override {
        asks += asked ? 1 : 0;
        if (keys.empty() || asks <= hold) return false;
        code = keys.front();
        keys.pop_front();
        return true;
    }
    std::deque<uint16_t> keys;
    int asks = 0;
    int hold = 0;  // keys show only after this many asks
};

class NullScreen final : public pc::ScreenHost {
public:
    void take_over() override {}
};

class CountingClock final : public pc::Clock {
public:
    pc::DateTime now() override { return {2026, 12, 22, 12, 0, 0, 0}; }
    void on_idle(int) override { ++idles; }
    bool is_real() const override { return false; }
    int idles = 0;
};

class Keyboard : public test::MachineTest {
protected:
    void TearDown() override {
        pc::host_services().keyboard = nullptr;
        pc::host_services().screen = nullptr;
        test::MachineTest::TearDown();
    }
    static pc::Regs int16(uint8_t ah) {
        pc::Regs r;
        r.ah() = ah;
        pc::intr(0x16, r);
        return r;
    }
    static pc::Regs int21(uint16_t ax, uint16_t dx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.dx = dx;
        pc::intr(0x21, r);
        return r;
    }
    static bool zero(const pc::Regs& r) { return (r.flags & pc::flag_zero) != 0; }
};

TEST_F(Keyboard, BiosBufferHoldsFifteenKeysInOrder) {
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(pc::keyboard_push(static_cast<uint16_t>(0x1E61 + i))) << i;
    EXPECT_FALSE(pc::keyboard_push(0x3062)) << "full, as the BIOS buffer is";
    pc::Regs r = int16(0x01);
    EXPECT_FALSE(zero(r));
    EXPECT_EQ(r.ax, 0x1E61);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(int16(0x00).ax, 0x1E61 + i);
    EXPECT_TRUE(zero(int16(0x01)));
    // The ring wraps around its end.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(pc::keyboard_push(static_cast<uint16_t>(0x0200 + i)));
        for (int i = 0; i < 10; ++i) EXPECT_EQ(int16(0x00).ax, 0x0200 + i);
    }
    EXPECT_EQ(pc::peekw(0x40, 0x80), 0x1E);
    EXPECT_EQ(pc::peekw(0x40, 0x82), 0x3E);
}

TEST_F(Keyboard, HostKeysComeInWhenTheProgramLooks) {
    QueueKeyboard kb;
    pc::host_services().keyboard = &kb;
    EXPECT_TRUE(zero(int16(0x01)));
    EXPECT_GE(kb.asks, 1);
    kb.keys = {0x3B00, 0x1C0D};
    pc::Regs r = int16(0x01);
    EXPECT_FALSE(zero(r));
    EXPECT_EQ(r.ax, 0x3B00);
    EXPECT_EQ(int16(0x00).ax, 0x3B00);
    EXPECT_EQ(int16(0x00).ax, 0x1C0D);
    // More keys than the buffer holds wait on the host side, none is lost.
    for (int i = 0; i < 40; ++i) kb.keys.push_back(static_cast<uint16_t>(0x1000 + i));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(int16(0x00).ax, 0x1000 + i);
}

TEST_F(Keyboard, EmptyPollsPutASpinningProgramToSleep) {
    CountingClock counting;
    pc::host_services().clock = &counting;
    for (int i = 0; i < 640; ++i) int16(0x01);
    pc::host_services().clock = &clock;
    EXPECT_GE(counting.idles, 5);
    EXPECT_LE(counting.idles, 20);
}

// A program spinning on empty key polls sleeps as if it released its
// slice: as long as nothing it reads between the polls would change. Other
// work between the polls (a character written) is no spin at all.
TEST_F(Keyboard, ASpinningProgramSleepsUntilWhatItReadsBetweenPollsWouldChange) {
    struct Case {
        const char* between;
        void (*between_polls)();
        int idles, min_ms, max_ms;
    };
    const Case cases[] = {
        {"nothing", [] {}, 10, pc::longest_release_ms, pc::longest_release_ms},
        {"the tick count", [] { pc::bios_ticks(); }, 10, 1, 55},
        {"the time of day", [] { (void)pc::dos_get_time(); }, 10, 600, 600},
        {"a character written", [] {
             pc::Regs w;
             w.ax = 0x0E41;
             pc::intr(0x10, w);
         }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        struct RecordingClock final : pc::Clock {
            pc::DateTime now() override { return {2026, 12, 22, 12, 0, 0, 40}; }
            void on_idle(int ms) override { seen.push_back(ms); }
            bool is_real() const override { return false; }
            std::vector<int> seen;
        } recording;
        pc::host_services().clock = &recording;
        pc::idle_reset();  // what the case before read
        for (int i = 0; i < 640; ++i) {
            int16(0x01);
            c.between_polls();
        }
        pc::host_services().clock = &clock;
        EXPECT_EQ(static_cast<int>(recording.seen.size()), c.idles);
        for (const int ms : recording.seen) {
            EXPECT_GE(ms, c.min_ms);
            EXPECT_LE(ms, c.max_ms);
        }
    }
}

TEST_F(Keyboard, DosConsoleInputGivesZeroThenTheScanCode) {
    for (const uint16_t key : {uint16_t{0x1E61}, uint16_t{0x3B00}, uint16_t{0x2D00}, uint16_t{0x0300}}) {
        ASSERT_TRUE(pc::keyboard_push(key));
    }
    EXPECT_EQ(int21(0x0700).al(), 'a');
    EXPECT_EQ(int21(0x0800).al(), 0);
    EXPECT_EQ(int21(0x0B00).al(), 0xFF) << "the scan code is waiting";
    EXPECT_EQ(int21(0x0800).al(), 0x3B);
    EXPECT_EQ(pc::dos_getch(), 0);
    EXPECT_EQ(pc::dos_getch(), 0x2D);
    EXPECT_EQ(pc::dos_getch(), 0) << "Ctrl-2 is character 0 too";
    EXPECT_EQ(pc::dos_getch(), 0x03);
    EXPECT_EQ(int21(0x0B00).al(), 0x00);
}

TEST_F(Keyboard, DirectConsoleIo) {
    pc::Regs r = int21(0x06FF, 0x00FF);
    EXPECT_TRUE(zero(r));
    ASSERT_TRUE(pc::keyboard_push(0x4800));
    r = int21(0x0600, 0x00FF);
    EXPECT_FALSE(zero(r));
    EXPECT_EQ(r.al(), 0);
    r = int21(0x0600, 0x00FF);
    EXPECT_FALSE(zero(r));
    EXPECT_EQ(r.al(), 0x48);
    int21(0x0600, 'X');
    EXPECT_EQ(console.output, "X");
}

TEST_F(Keyboard, FlushThenRead) {
    ASSERT_TRUE(pc::keyboard_push(0x1E61));
    ASSERT_TRUE(pc::keyboard_push(0x3B00));
    EXPECT_EQ(int21(0x0800).al(), 'a');
    EXPECT_EQ(int21(0x0800).al(), 0);  // F1: its scan code is pending
    QueueKeyboard kb;
    pc::host_services().keyboard = &kb;
    kb.keys = {0x3062};
    // Everything typed so far is dropped (the pending scan code too), then
    // the function in AL runs.
    pc::Regs r = int21(0x0C06, 0x00FF);
    EXPECT_TRUE(zero(r)) << "nothing left to read";
    kb.keys = {0x2E63};
    kb.hold = kb.asks + 1;  // typed after the flush
    EXPECT_EQ(int21(0x0C07).al(), 'c');
}

TEST_F(Keyboard, OtherDosFunctionsStillReachDos) {
    EXPECT_EQ(pc::dos_get_date().year, 2026);
    pc::Regs r;
    r.ah() = 0x30;
    pc::intr(0x21, r);
    EXPECT_EQ(r.al(), 6);
    EXPECT_EQ(r.ah(), 22);
}

// What a program learns of its standard handles: the console, or, with
// nobody at the machine, standard input on NUL.
TEST_F(Keyboard, DeviceInformationOfTheStandardHandles) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "a sysop at the machine" : "nobody at the machine");
        pc::MachineConfig config;
        config.sysop_present = present;
        pc::boot(config, pc::host_services());
        pc::Regs r;
        r.ax = 0x4400;
        r.bx = 0;
        pc::intr(0x21, r);
        EXPECT_FALSE(r.carry());
        EXPECT_EQ(r.dx, present ? 0x80D3 : 0x8084);
        EXPECT_EQ(pc::dos_device_info(0), present ? 0x80D3 : 0x8084);
        EXPECT_EQ(pc::dos_device_info(1), 0x80D3);
        EXPECT_EQ(pc::dos_device_info(2), 0x80D3);
        EXPECT_EQ(pc::dos_device_info(5), -1) << "no other handle is open";
        r.ax = 0x4401;  // set device information: not offered
        r.bx = 0;
        pc::intr(0x21, r);
        EXPECT_TRUE(r.carry());
    }
}

TEST_F(Keyboard, ReadingKeysTakesTheScreenOver) {
    NullScreen screen;
    pc::host_services().screen = &screen;
    EXPECT_FALSE(pc::video_taken_over());
    int16(0x01);
    EXPECT_TRUE(pc::video_taken_over());
}

TEST_F(Keyboard, LineInputOnTheTakenOverScreenEchoesAndEdits) {
    NullScreen screen;
    pc::host_services().screen = &screen;
    pc::video_take_over();
    for (const uint16_t key : {uint16_t{0x1E61}, uint16_t{0x3062}, uint16_t{0x0E08}, uint16_t{0x2E63},
                               uint16_t{0x3B00}, uint16_t{0x1C0D}}) {
        ASSERT_TRUE(pc::keyboard_push(key));
    }
    std::string line;
    pc::console_read_line(line, 10);
    EXPECT_EQ(line, "ac");
    EXPECT_EQ(pc::peekw(0xB800, 0), 0x0761);
    EXPECT_EQ(pc::peekw(0xB800, 2), 0x0763);
    EXPECT_EQ(pc::peekw(0xB800, 4), 0x0720) << "the b was erased";
    const pc::VideoView view = pc::video_view();
    EXPECT_EQ(view.cursor_row, 1) << "Enter ends the line";
    EXPECT_EQ(view.cursor_col, 0);
    // Longer than allowed: the rest is refused.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pc::keyboard_push(0x1E61));
    ASSERT_TRUE(pc::keyboard_push(0x1C0D));
    pc::console_read_line(line, 3);
    EXPECT_EQ(line, "aaa");
}

}  // namespace
