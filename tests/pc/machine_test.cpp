#include <gtest/gtest.h>

#include <vector>

#include "pc/devices.h"
#include "pc/host/console.h"
#include "pc/host/boot.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/multitasker.h"
#include "pc/pic.h"
#include "pc/speaker.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"

namespace {

class Machine : public test::MachineTest {};

int isr_runs = 0;
bool isr_saw_interrupts_enabled = true;
void counting_isr() {
    ++isr_runs;
    isr_saw_interrupts_enabled = pc::interrupts_enabled();
}

TEST_F(Machine, UnclaimedPortsReadFFAndIgnoreWrites) {
    pc::outp(0x300, 0x12);
    EXPECT_EQ(pc::inp(0x300), 0xFF);
    EXPECT_EQ(pc::inp(0xFFFF), 0xFF);
}

TEST_F(Machine, ClaimedPortsReachTheirDevice) {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    pc::claim_ports(0x2F8, 0x2FF, pc::PortHandler{
        [](uint16_t port) { return static_cast<uint8_t>(port & 0x0F); },
        [&](uint16_t port, uint8_t v) { writes.emplace_back(port, v); }});
    EXPECT_EQ(pc::inp(0x2F8), 0x08);
    EXPECT_EQ(pc::inp(0x2FD), 0x0D);
    EXPECT_EQ(pc::inp(0x2F7), 0xFF);
    EXPECT_EQ(pc::inp(0x300), 0xFF);
    pc::outp(0x2FB, 0x83);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, 0x2FB);
    EXPECT_EQ(writes[0].second, 0x83);
}

TEST_F(Machine, ALaterClaimWinsPortByPort) {
    pc::claim_ports(0x2F8, 0x2FF, pc::PortHandler{[](uint16_t) { return uint8_t{0x11}; }, nullptr});
    static uint8_t device_byte = 0x22;
    pc::PortHandler direct;
    direct.device = &device_byte;
    direct.read_direct = [](void* device, uint16_t port) {
        return static_cast<uint8_t>(*static_cast<uint8_t*>(device) + (port & 1));
    };
    direct.write_direct = [](void* device, uint16_t, uint8_t v) { *static_cast<uint8_t*>(device) = v; };
    pc::claim_ports(0x2FC, 0x2FD, std::move(direct));
    EXPECT_EQ(pc::inp(0x2FB), 0x11);
    EXPECT_EQ(pc::inp(0x2FC), 0x22);
    EXPECT_EQ(pc::inp(0x2FD), 0x23) << "a plain device function gets its port";
    EXPECT_EQ(pc::inp(0x2FE), 0x11);
    pc::outp(0x2FC, 0x40);
    EXPECT_EQ(pc::inp(0x2FC), 0x40);
    pc::outp(0x2FB, 0x55);  // a handler without a write function: ignored
    EXPECT_EQ(pc::inp(0x2FB), 0x11);
}

TEST_F(Machine, VectorsAreFarPointersInLowMemory) {
    pc::write_vector(0x0B, pc::FarPtr{0x1234, 0x5678});
    EXPECT_EQ(pc::peekw(0, 0x0B * 4), 0x5678);      // offset first
    EXPECT_EQ(pc::peekw(0, 0x0B * 4 + 2), 0x1234);  // then segment
    EXPECT_EQ(pc::read_vector(0x0B), (pc::FarPtr{0x1234, 0x5678}));
}

TEST_F(Machine, InstalledCodeKeepsItsEntryBytes) {
    const uint8_t entry[] = {0xEB, 0x0A, 0x90, 0x90, 0x90, 0x90, 0x54, 0x19};
    const pc::FarPtr at{0xC800, 0x0010};
    int calls = 0;
    pc::install_code(at, entry, [&](pc::Regs& r) {
        ++calls;
        r.ax = 0x1954;
    });
    pc::write_vector(0x14, at);
    EXPECT_EQ(pc::peekw(pc::read_vector(0x14).seg, static_cast<uint16_t>(pc::read_vector(0x14).off + 6)), 0x1954);
    pc::Regs r;
    pc::intr(0x14, r);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.ax, 0x1954);
}

// An INT remembers what its vector pointed at; it must still follow the
// vector when it moves, and the code when it is replaced at the same place.
TEST_F(Machine, AnIntFollowsItsVectorAndTheCodeInstalledThere) {
    static std::vector<char> ran;
    ran.clear();
    const pc::FarPtr a{0xC800, 0x0010}, b{0xC800, 0x0020};
    const uint8_t iret[] = {0xCF};
    // Plain functions (`+`), as the BIOS's and the drivers' are, and one
    // service that is not.
    pc::install_code(a, iret, +[](pc::Regs&) { ran.push_back('A'); });
    pc::install_code(b, iret, [&](pc::Regs&) { ran.push_back('B'); });
    const struct {
        const char* step;
        void (*change)();
    } steps[] = {
        {"vector at a", [] { pc::write_vector(0x60, {0xC800, 0x0010}); }},
        {"again", [] {}},
        {"vector moved to b", [] { pc::write_vector(0x60, {0xC800, 0x0020}); }},
        {"back to a", [] { pc::write_vector(0x60, {0xC800, 0x0010}); }},
        {"a replaced", [] {
             const uint8_t ret[] = {0xCF};
             pc::install_code({0xC800, 0x0010}, ret, +[](pc::Regs&) { ran.push_back('C'); });
         }},
        {"a program's handler", [] { pc::write_vector(0x60, pc::far_fn(counting_isr)); }},
        {"nothing there", [] { pc::write_vector(0x60, {0x9000, 0x0000}); }},
    };
    isr_runs = 0;
    for (const auto& s : steps) {
        s.change();
        pc::Regs r;
        pc::intr(0x60, r);
    }
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "AABAC");
    EXPECT_EQ(isr_runs, 1);
}

TEST_F(Machine, SoftwareInterruptThroughAnEmptyVectorDoesNothing) {
    pc::Regs r;
    r.ax = 0x1234;
    pc::intr(0x60, r);
    EXPECT_EQ(r.ax, 0x1234);
}

TEST_F(Machine, ByteHalvesShareTheirWord) {
    pc::Regs r;
    r.ah() = 0x12;
    r.al() = 0x34;
    EXPECT_EQ(r.ax, 0x1234);
    r.al() = r.ah();
    EXPECT_EQ(r.ax, 0x1212);
    r.dx = 0xABCD;
    EXPECT_EQ(static_cast<int>(r.dh()), 0xAB);
    EXPECT_EQ(static_cast<int>(r.dl()), 0xCD);
}

TEST_F(Machine, FarFnGivesOneStableAddressPerHandler) {
    const pc::FarPtr a = pc::far_fn(counting_isr);
    EXPECT_EQ(pc::far_fn(counting_isr), a);
    pc::write_vector(0x0C, a);
    isr_runs = 0;
    pc::Regs r;
    pc::intr(0x0C, r);
    EXPECT_EQ(isr_runs, 1);
    EXPECT_FALSE(isr_saw_interrupts_enabled);  // a handler runs with IF clear
    EXPECT_TRUE(pc::interrupts_enabled());      // and IRET restores it
}

TEST_F(Machine, HardwareInterruptsArriveAtEntryPointsOnlyWhileEnabled) {
    int pending = 0;
    pc::set_interrupt_source([&] {
        if (pending == 0) return -1;
        --pending;
        return 0x0B;
    });
    pc::write_vector(0x0B, pc::far_fn(counting_isr));
    isr_runs = 0;

    pc::disable();
    pending = 1;
    pc::inp(0x300);
    EXPECT_EQ(isr_runs, 0) << "held off while interrupts are disabled";
    pc::enable();
    EXPECT_EQ(isr_runs, 1) << "taken right after STI";

    pending = 2;
    pc::outp(0x300, 0);
    EXPECT_EQ(isr_runs, 3) << "every pending request is delivered at one entry";
}

TEST_F(Machine, PollersRunBeforeEachAccess) {
    int polls = 0;
    pc::add_poller([&] { ++polls; });
    pc::inp(0x300);
    pc::outp(0x300, 1);
    pc::Regs r;
    pc::intr(0x60, r);
    EXPECT_EQ(polls, 3);
}

TEST_F(Machine, HandlersPortAccessDoesNotReenterDelivery) {
    int depth = 0, max_depth = 0, pending = 3;
    pc::set_interrupt_source([&] { return pending-- > 0 ? 0x0D : -1; });
    static int* depth_ptr;
    static int* max_ptr;
    depth_ptr = &depth;
    max_ptr = &max_depth;
    pc::write_vector(0x0D, pc::far_fn([] {
        ++*depth_ptr;
        *max_ptr = std::max(*max_ptr, *depth_ptr);
        pc::inp(0x3FD);  // an entry point inside the handler
        pc::outp(0x20, 0x20);
        --*depth_ptr;
    }));
    pc::inp(0x300);
    EXPECT_EQ(max_depth, 1);
    EXPECT_LT(pending, 0);
}

TEST_F(Machine, HltReachesItsHandlerWithTheFollowingBytes) {
    std::vector<uint8_t> seen;
    uint16_t ax = 0;
    pc::set_hlt_handler([&](const pc::Regs& r, std::span<const uint8_t> bytes) {
        seen.assign(bytes.begin(), bytes.end());
        ax = r.ax;
    });
    const uint8_t idle_signal[] = {0x35, 0xCA};
    pc::Regs r;
    r.ax = 1;
    pc::hlt(r, idle_signal);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x35, 0xCA}));
    EXPECT_EQ(ax, 1);
}

TEST_F(Machine, MemoryWrapsAtOneMegabyte) {
    pc::pokeb(0xFFFF, 0x0010, 0x5A);  // FFFF:0010 is linear 0 on an 8086
    EXPECT_EQ(pc::peekb(0, 0), 0x5A);
    EXPECT_EQ(pc::mem_ptr(0xFFFF, 0x000F, 2), nullptr);
}

// Boot clears in place what the last run left in memory and on the port
// bus, and starts every device from power-on, so one process can run the
// program many times (the fuzzers do).
TEST_F(Machine, BootStartsEveryPartAfreshWhateverTheLastRunLeft) {
    test::ScriptedLine fossil_line;
    pc::MachineConfig config;
    pc::host_services().fossil = &fossil_line;
    pc::boot(config, pc::host_services());

    int polls = 0;
    pc::pokeb(0x9000, 0x1234, 0x5A);
    pc::claim_ports(0x300, 0x300, pc::PortHandler{[](uint16_t) -> uint8_t { return 0x42; }, nullptr});
    pc::add_poller([&] { ++polls; });
    pc::dos_set_vector(0x60, pc::far_fn(counting_isr));
    pc::outp(0x21, 0x00);  // every IRQ unmasked
    pc::outp(0x3FF, 0x77);  // COM1's scratch register
    pc::outp(0x3FB, 0x83);  // and its LCR, divisor latch open
    ASSERT_TRUE(pc::keyboard_push(0x1C0D));
    pc::outp(0x43, 0xB6);
    pc::outp(0x42, 0xA9);
    pc::outp(0x42, 0x04);
    pc::outp(0x61, 0x03);
    ASSERT_TRUE(pc::speaker_sounding());
    pc::Regs r;
    r.ax = 0x1680;
    pc::intr(0x2F, r);
    ASSERT_EQ(pc::multitasker_releases(), 1);
    ASSERT_TRUE(pc::dos_set_date(2031, 3, 4));
    r.ax = 0x0001;  // 40-column text
    pc::intr(0x10, r);
    r = {};
    r.ah() = 0x04;  // FOSSIL: initialise; then a byte comes in
    pc::intr(0x14, r);
    fossil_line.type("x");
    r = {};
    r.ah() = 0x0C;  // peek
    pc::intr(0x14, r);
    ASSERT_EQ(r.ax, 'x');

    test::ScriptedLine next_line;
    pc::host_services().fossil = &next_line;
    pc::boot(config, pc::host_services());
    const int polls_at_boot = polls;

    EXPECT_EQ(pc::peekb(0x9000, 0x1234), 0) << "memory";
    EXPECT_EQ(pc::inp(0x300), 0xFF) << "the port bus";
    EXPECT_EQ(polls, polls_at_boot) << "the machine entry's pollers";
    EXPECT_EQ(pc::read_vector(0x60), pc::FarPtr{}) << "the vector table";
    EXPECT_EQ(pc::inp(0x21), pc::pic_master_startup_mask) << "the interrupt controller";
    EXPECT_EQ(pc::inp(0x3FF), 0x00) << "the UART";
    EXPECT_EQ(pc::inp(0x3FB), 0x00) << "the UART";
    r = {};
    r.ah() = 0x01;
    pc::intr(0x16, r);
    EXPECT_TRUE(r.flags & pc::flag_zero) << "the key buffer";
    EXPECT_FALSE(pc::speaker_sounding()) << "the speaker";
    EXPECT_EQ(pc::multitasker_releases(), 0) << "the multitasking host";
    const pc::DateTime now = clock.now();
    const pc::DosDate date = pc::dos_get_date();
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, now.year * 10000 + now.month * 100 + now.day)
        << "the DOS date";
    r = {};
    r.ah() = 0x0F;
    pc::intr(0x10, r);
    EXPECT_EQ(r.al(), 3) << "the video mode";
    EXPECT_EQ(r.ah(), 80) << "the video mode";
    r = {};
    r.ah() = 0x04;
    pc::intr(0x14, r);
    r = {};
    r.ah() = 0x0C;
    pc::intr(0x14, r);
    EXPECT_EQ(r.ax, 0xFFFF) << "the FOSSIL's receive buffer";
}

}  // namespace
