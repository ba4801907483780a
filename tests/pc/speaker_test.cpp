/*
 * Plays tones through timer ports 42h and 43h and port 61h as a program would, and counts bells on
 * a fake screen as the sign that a tone began. The fixture hands that screen to the host services
 * after the base set-up and withdraws it before the base tear-down, since the services hold a
 * pointer to a fixture member. A tone needs a loaded count and both low bits of port 61h.
 */
#include <gtest/gtest.h>

#include "pc/host/services.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "tests/support/test_machine.h"

namespace {

class BellScreen final : public pc::ScreenHost {
public:
    void take_over() override {}
    void bell() override { ++bells; }
    int bells = 0;
};

class Speaker : public test::MachineTest {
protected:
    void SetUp() override {
        test::MachineTest::SetUp();
        pc::host_services().screen = &screen;
    }
    void TearDown() override {
        pc::host_services().screen = nullptr;
        test::MachineTest::TearDown();
    }
    BellScreen screen;
};

TEST_F(Speaker, ATimerTwoToneRingsTheBellOnce) {
    pc::outp(0x43, 0xB6);
    const uint8_t kept = pc::inp(0x61);
    // Low byte, then high byte: 1F12h is 7954, and the timer's 1193182 Hz / 7954 is about 150 Hz.
    pc::outp(0x42, 0x12);
    pc::outp(0x42, 0x1F);
    EXPECT_FALSE(pc::speaker_sounding());
    pc::outp(0x61, kept | 3);
    EXPECT_TRUE(pc::speaker_sounding());
    EXPECT_EQ(screen.bells, 1);
    EXPECT_NEAR(pc::speaker_frequency(), 150.0, 0.1);
    pc::outp(0x61, kept | 3);
    EXPECT_EQ(screen.bells, 1) << "one tone, one bell";
    pc::outp(0x61, kept);
    EXPECT_FALSE(pc::speaker_sounding());
    EXPECT_EQ(pc::inp(0x61), kept) << "port 61h holds what was written back";
    pc::outp(0x61, kept | 3);
    EXPECT_EQ(screen.bells, 2);
}

TEST_F(Speaker, NoToneWithoutTheGateTheSpeakerBitOrACount) {
    pc::outp(0x43, 0xB6);
    pc::outp(0x61, 0x03);
    EXPECT_EQ(screen.bells, 0) << "no count loaded yet";
    pc::outp(0x61, 0x00);
    pc::outp(0x42, 0x12);
    pc::outp(0x42, 0x1F);
    pc::outp(0x61, 0x01);  // gate only
    pc::outp(0x61, 0x02);  // speaker only
    EXPECT_EQ(screen.bells, 0);
    // Channel 2 keeps the count loaded above, so setting both bits afterwards sounds it.
    pc::outp(0x43, 0x36);  // channel 0: not the speaker's
    pc::outp(0x61, 0x03);
    EXPECT_EQ(screen.bells, 1);
}

}  // namespace
