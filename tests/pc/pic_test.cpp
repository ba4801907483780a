#include <gtest/gtest.h>

#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "tests/support/test_machine.h"

namespace {

std::vector<int> taken;  // vectors whose handler ran, in order
bool send_eoi = true;    // false: the handler neither serves its device nor ends the interrupt

// A handler that serves its device (the request goes away) and ends the
// interrupt.
template <int Vector, int Irq>
void recording_isr() {
    taken.push_back(Vector);
    if (!send_eoi) return;
    pc::pic_set_request(Irq, 0, false);
    if (Irq >= 8) pc::outp(0xA0, 0x20);
    pc::outp(0x20, 0x20);
}

uint8_t in_service(uint16_t command_port) {
    pc::outp(command_port, 0x0B);  // OCW3: read ISR
    const uint8_t v = pc::inp(command_port);
    pc::outp(command_port, 0x0A);  // back to IRR
    return v;
}

class Pic : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        taken.clear();
        send_eoi = true;
        pc::outp(0x21, 0x00);
        pc::outp(0xA1, 0x00);
    }
    static void next() { pc::inp(0x300); }
};

class PicStartUp : public test::MachineTest {};

TEST_F(PicStartUp, MasksAsTheBiosLeavesThem) {
    EXPECT_EQ(pc::inp(0x21), pc::pic_master_startup_mask);
    EXPECT_EQ(pc::inp(0x21) & 0x18, 0x18) << "IRQ 3 and 4 masked";
    EXPECT_EQ(pc::inp(0x21) & 0x04, 0x00) << "the cascade is open";
    EXPECT_EQ(pc::inp(0xA1), pc::pic_slave_startup_mask);
    EXPECT_EQ(pc::inp(0xA1) & 0x04, 0x04) << "IRQ 10 masked";
}

TEST_F(Pic, VectorBasesAndInServiceUntilTheEndOfInterrupt) {
    send_eoi = false;
    pc::write_vector(0x0C, pc::far_fn(recording_isr<0x0C, 4>));
    pc::write_vector(0x72, pc::far_fn(recording_isr<0x72, 10>));
    pc::pic_set_request(4, 0, true);
    next();
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x0C})) << "in service: not taken again before its EOI";
    EXPECT_EQ(pc::inp(0x20) & 0x10, 0x10) << "IRR shows the request";
    EXPECT_EQ(in_service(0x20), 0x10);
    pc::outp(0x20, 0x20);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x0C, 0x0C})) << "still requested after the EOI";
    pc::outp(0x20, 0x20);
    pc::pic_set_request(4, 0, false);
    next();
    EXPECT_EQ(in_service(0x20), 0x00);

    taken.clear();
    pc::pic_set_request(10, 0, true);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x72}));
    EXPECT_EQ(in_service(0xA0), 0x04);
    EXPECT_EQ(in_service(0x20), 0x04) << "the cascade line is in service on the first controller";
}

TEST_F(Pic, FixedPriorityAndNesting) {
    send_eoi = false;
    pc::write_vector(0x0B, pc::far_fn(recording_isr<0x0B, 3>));
    pc::write_vector(0x0C, pc::far_fn(recording_isr<0x0C, 4>));
    pc::pic_set_request(4, 0, true);
    pc::pic_set_request(3, 1, true);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x0B})) << "IRQ 3 first; IRQ 4 waits behind it";
    pc::outp(0x20, 0x20);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x0B, 0x0B})) << "IRQ 3 is still requested and still first";
    pc::pic_set_request(3, 1, false);
    pc::outp(0x20, 0x20);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x0B, 0x0B, 0x0C}));
    pc::pic_set_request(3, 1, true);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x0B, 0x0B, 0x0C, 0x0B})) << "a higher level nests into a lower one";
    EXPECT_EQ(in_service(0x20), 0x18);
    pc::pic_set_request(3, 1, false);
    pc::pic_set_request(4, 0, false);
    pc::outp(0x20, 0x20);  // non-specific: ends IRQ 3, the highest in service
    EXPECT_EQ(in_service(0x20), 0x10);
    pc::outp(0x20, 0x64);  // specific EOI for IRQ 4
    EXPECT_EQ(in_service(0x20), 0x00);
}

TEST_F(Pic, MaskedRequestsWait) {
    pc::write_vector(0x0B, pc::far_fn(recording_isr<0x0B, 3>));
    pc::outp(0x21, 0x08);
    pc::pic_set_request(3, 0, true);
    next();
    EXPECT_TRUE(taken.empty());
    pc::outp(0x21, 0x00);
    next();
    EXPECT_EQ(taken.size(), 1u);
    pc::pic_set_request(3, 0, false);
}

TEST_F(Pic, SecondControllerNeedsTheEndOfInterruptOnBoth) {
    static int eois_to_master = 1;
    pc::write_vector(0x72, pc::far_fn([] {
        taken.push_back(0x72);
        pc::pic_set_request(10, 0, false);
        pc::outp(0xA0, 0x20);
        if (eois_to_master-- > 0) pc::outp(0x20, 0x20);
    }));
    pc::write_vector(0x0C, pc::far_fn(recording_isr<0x0C, 4>));
    eois_to_master = 0;  // the handler forgets the first controller
    pc::pic_set_request(10, 0, true);
    next();
    pc::pic_set_request(10, 0, false);
    EXPECT_EQ(in_service(0x20), 0x04) << "IRQ 2 stays in service";
    pc::pic_set_request(4, 0, true);
    pc::pic_set_request(11, 0, true);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x72})) << "IRQ 4 and 11 are both below the stuck level";
    pc::outp(0x20, 0x20);
    pc::pic_set_request(11, 0, false);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x72, 0x0C}));
    pc::pic_set_request(4, 0, false);

    taken.clear();
    eois_to_master = 1;
    pc::pic_set_request(10, 0, true);
    next();
    pc::pic_set_request(10, 0, false);
    pc::pic_set_request(4, 0, true);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x72, 0x0C})) << "with both EOIs nothing stays blocked";
    pc::pic_set_request(4, 0, false);
}

TEST_F(Pic, UnexpectedInterruptsAreMaskedAndEnded) {
    pc::write_vector(0x0B, pc::far_fn(recording_isr<0x0B, 3>));
    pc::pic_set_request(4, 0, true);   // nobody hooked vector 0Ch
    pc::pic_set_request(13, 0, true);  // nor 75h
    next();
    EXPECT_EQ(pc::inp(0x21) & 0x10, 0x10) << "the BIOS masked IRQ 4";
    EXPECT_EQ(pc::inp(0xA1) & 0x20, 0x20) << "and IRQ 13";
    EXPECT_EQ(in_service(0x20), 0x00);
    EXPECT_EQ(in_service(0xA0), 0x00);
    pc::pic_set_request(3, 0, true);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x0B})) << "the controller still serves the others";
    pc::pic_set_request(3, 0, false);
}

TEST_F(Pic, SharedLineStaysActiveWhileAnyDeviceDrivesIt) {
    send_eoi = false;
    pc::write_vector(0x0C, pc::far_fn(recording_isr<0x0C, 4>));
    pc::pic_set_request(4, 0, true);
    pc::pic_set_request(4, 2, true);
    pc::pic_set_request(4, 0, false);
    EXPECT_EQ(pc::inp(0x20) & 0x10, 0x10);
    pc::pic_set_request(4, 2, false);
    EXPECT_EQ(pc::inp(0x20) & 0x10, 0x00);
}

TEST_F(Pic, ReinitialisationSetsANewVectorBase) {
    pc::write_vector(0x53, pc::far_fn(recording_isr<0x53, 3>));
    pc::outp(0x20, 0x11);  // ICW1: cascade, ICW4 follows
    pc::outp(0x21, 0x50);  // ICW2: base 50h
    pc::outp(0x21, 0x04);  // ICW3
    pc::outp(0x21, 0x01);  // ICW4: 8086
    EXPECT_EQ(pc::inp(0x21), 0x00) << "initialisation clears the mask";
    pc::pic_set_request(3, 0, true);
    next();
    EXPECT_EQ(taken, (std::vector<int>{0x53}));
    pc::pic_set_request(3, 0, false);
}

}  // namespace
