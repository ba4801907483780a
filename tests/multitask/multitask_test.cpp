#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "door/multitask/multitask.h"
#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/dos.h"
#include "pc/idle.h"
#include "pc/machine.h"
#include "pc/multitasker.h"
#include "tests/support/test_machine.h"

namespace {

class Multitask : public test::MachineTest {
protected:
    void SetUp() override {
        test::MachineTest::SetUp();
        mt_host = 0;
    }
    void boot(pc::HostIdentity identity, uint8_t dos_major = 6, uint8_t dos_minor = 22) {
        pc::MachineConfig config;
        config.host = identity;
        config.dos_major = dos_major;
        config.dos_minor = dos_minor;
        pc::boot(config, pc::host_services());
        mt_host = 0;
    }
};

struct DetectCase {
    const char* name;
    pc::HostIdentity identity;
    uint8_t dos_major, dos_minor;
    int host;
    int releases_per_slice;  // what the machine counts as giving the slice up
};

class MtDetect : public Multitask, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(MtDetect, FindsTheHostAndGivesItsSlicesBack) {
    const DetectCase& c = GetParam();
    boot(c.identity, c.dos_major, c.dos_minor);
    EXPECT_EQ(mt_detect(), c.host);
    EXPECT_EQ(mt_host, c.host);
    const int before = pc::multitasker_releases();
    mt_give_slice();
    mt_give_slice();
    EXPECT_EQ(pc::multitasker_releases() - before, 2 * c.releases_per_slice)
        << "every idle pass is one release, and none without a host";
}

INSTANTIATE_TEST_SUITE_P(
    Identities, MtDetect,
    ::testing::Values(DetectCase{"plain_dos_6", pc::HostIdentity::dos, 6, 22, 0, 0},
                      DetectCase{"plain_dos_5", pc::HostIdentity::dos, 5, 0, 0, 0},
                      DetectCase{"desqview", pc::HostIdentity::desqview, 6, 22, 1, 1},
                      DetectCase{"windows", pc::HostIdentity::windows, 6, 22, 2, 1},
                      DetectCase{"os2_20_00", pc::HostIdentity::os2_2000, 6, 22, 3, 1},
                      DetectCase{"os2_20_10", pc::HostIdentity::os2_2010, 6, 22, 4, 1},
                      // A DOS that reports 20.x by itself: 20.30 and 20.40 are "20.10 or
                      // later" (its HLT still waits for the next tick); plain DOS ignores
                      // the 1680h release of host 3.
                      DetectCase{"dos_20_30", pc::HostIdentity::dos, 20, 30, 4, 1},
                      DetectCase{"dos_20_40", pc::HostIdentity::dos, 20, 40, 4, 1},
                      DetectCase{"dos_20_09", pc::HostIdentity::dos, 20, 9, 3, 0}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

TEST_F(Multitask, TheDefaultMachineIsAnEnhancedModeHost) {
    EXPECT_EQ(mt_detect(), 2);
}

// int 2Fh as seen by a handler put in front of the machine's own.
struct Int2fSpy {
    static inline std::vector<uint16_t> calls;
    static inline std::optional<uint8_t> answer_1600;
    static inline pc::FarPtr previous;
    static void service(pc::Regs& r) {
        calls.push_back(r.ax);
        if (r.ax == 0x1600 && answer_1600) {
            r.al() = *answer_1600;
            return;
        }
        pc::call_far(previous, r);
    }
    static void install(std::optional<uint8_t> answer) {
        calls.clear();
        answer_1600 = answer;
        previous = pc::read_vector(0x2F);
        pc::install_service(0x2F, service);
    }
};

TEST_F(Multitask, DesqviewIsFoundBeforeWindowsAndWindowsIsNotAsked) {
    boot(pc::HostIdentity::desqview);
    Int2fSpy::install(0x03);  // an enhanced-mode host would answer too
    EXPECT_EQ(mt_detect(), 1);
    EXPECT_TRUE(Int2fSpy::calls.empty()) << "a later test is not run once an earlier one answered";
}

TEST_F(Multitask, WindowsAnswersCountOnlyFrom03hUp) {
    struct {
        uint8_t al;
        int host;
    } const cases[] = {{0x00, 0}, {0x01, 0}, {0x02, 0}, {0x80, 0}, {0x03, 2}, {0x04, 2}, {0xFF, 2}};
    for (const auto& c : cases) {
        boot(pc::HostIdentity::dos);
        Int2fSpy::install(c.al);
        EXPECT_EQ(mt_detect(), c.host) << "AL=" << int(c.al);
    }
}

TEST_F(Multitask, NothingFoundLeavesMtHostUnchanged) {
    boot(pc::HostIdentity::dos);
    mt_host = 0;
    EXPECT_EQ(mt_detect(), 0);
    EXPECT_EQ(mt_host, 0);
}

TEST_F(Multitask, PlainDosRefusesTheSignatureDate) {
    boot(pc::HostIdentity::dos);
    pc::Regs r;
    r.ax = 0x2B01;
    r.cx = 0x4445;
    r.dx = 0x5351;
    pc::intr(0x21, r);
    EXPECT_EQ(r.al(), 0xFF);
    // and a DESQview machine still sets real dates through DOS
    boot(pc::HostIdentity::desqview);
    EXPECT_TRUE(pc::dos_set_date(2027, 3, 4));
    EXPECT_EQ(pc::dos_get_date().year, 2027);
}

TEST_F(Multitask, EnhancedModeReleaseIsInt2f1680) {
    boot(pc::HostIdentity::windows);
    ASSERT_EQ(mt_detect(), 2);
    Int2fSpy::install(std::nullopt);
    mt_give_slice();
    EXPECT_EQ(Int2fSpy::calls, (std::vector<uint16_t>{0x1680}));
    pc::Regs r;
    r.ax = 0x1680;
    pc::intr(0x2F, r);
    EXPECT_EQ(r.al(), 0x00) << "the call is supported";
}

TEST_F(Multitask, Os2BeforeVersion2010AlsoReleasesThrough1680) {
    boot(pc::HostIdentity::os2_2000);
    ASSERT_EQ(mt_detect(), 3);
    Int2fSpy::install(std::nullopt);
    mt_give_slice();
    EXPECT_EQ(Int2fSpy::calls, (std::vector<uint16_t>{0x1680}));
}

struct Int15Spy {
    static inline std::vector<uint16_t> calls;
    static inline pc::FarPtr previous;
    static void service(pc::Regs& r) {
        calls.push_back(r.ax);
        pc::call_far(previous, r);
    }
};

TEST_F(Multitask, DesqviewReleaseSwitchesStacksAroundThePause) {
    boot(pc::HostIdentity::desqview);
    ASSERT_EQ(mt_detect(), 1);
    Int15Spy::calls.clear();
    Int15Spy::previous = pc::read_vector(0x15);
    pc::install_service(0x15, Int15Spy::service);
    mt_give_slice();
    EXPECT_EQ(Int15Spy::calls, (std::vector<uint16_t>{0x101A, 0x1000, 0x1025}));
}

TEST_F(Multitask, Os2From2010HaltsWithTheIdleSignal) {
    boot(pc::HostIdentity::os2_2010);
    ASSERT_EQ(mt_detect(), 4);
    std::vector<std::vector<uint8_t>> halts;
    bool interrupts_on = false;
    uint16_t ax = 0xFFFF, dx = 0xFFFF;
    pc::set_hlt_handler([&](const pc::Regs& r, std::span<const uint8_t> following) {
        halts.emplace_back(following.begin(), following.end());
        interrupts_on = pc::interrupts_enabled();
        ax = r.ax;
        dx = r.dx;
    });
    pc::disable();
    mt_give_slice();
    ASSERT_EQ(halts.size(), 1u);
    EXPECT_EQ(halts[0], (std::vector<uint8_t>{0x35, 0xCA}));
    EXPECT_TRUE(interrupts_on) << "the HLT runs with interrupts enabled";
    EXPECT_EQ(ax, 0x0001);
    EXPECT_EQ(dx, 0x0000);
}

TEST_F(Multitask, Os2ReportsItsDosVersion) {
    boot(pc::HostIdentity::os2_2010);
    pc::Regs r;
    r.ah() = 0x30;
    pc::intr(0x21, r);
    EXPECT_EQ(r.al(), 20);
    EXPECT_EQ(r.ah(), 10);
    boot(pc::HostIdentity::os2_2000);
    r = pc::Regs{};
    r.ah() = 0x30;
    pc::intr(0x21, r);
    EXPECT_EQ(r.al(), 20);
    EXPECT_EQ(r.ah(), 0);
}

// A release gives up the processor until input comes or something the
// program read since its last release would read differently: the tick
// count at the next tick, the time of day at the next second; a program
// that read no clock sleeps for the longest release. The host is asked for
// exactly that long (the manual clock records it).
TEST_F(Multitask, ReleasesLastUntilWhatTheProgramReadWouldChange) {
    struct Case {
        const char* read;
        void (*look)();
        int min_ms, max_ms;
    };
    const Case cases[] = {
        {"the tick count (int 1Ah)", [] { pc::bios_ticks(); }, 1, 55},
        {"the tick word in the BIOS data", [] { (void)pc::peekw(0x0040, 0x006C); }, 1, 55},
        {"the time of day", [] { (void)pc::dos_get_time(); }, 600, 600},
        {"no clock", [] {}, pc::longest_release_ms, pc::longest_release_ms},
    };
    for (const auto identity : {pc::HostIdentity::desqview, pc::HostIdentity::windows, pc::HostIdentity::os2_2010}) {
        boot(identity);
        ASSERT_NE(mt_detect(), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(identity) << ", " << c.read);
            std::vector<int> idles;
            struct RecordingClock final : pc::Clock {
                explicit RecordingClock(std::vector<int>& v) : seen(v) {}
                pc::DateTime now() override { return {2026, 12, 22, 12, 0, 0, 40}; }
                void on_idle(int ms) override { seen.push_back(ms); }
                bool is_real() const override { return false; }
                std::vector<int>& seen;
            } recording(idles);
            pc::host_services().clock = &recording;
            mt_give_slice();  // what was read before this case is forgotten here
            c.look();
            mt_give_slice();
            mt_give_slice();
            pc::host_services().clock = &clock;
            ASSERT_EQ(idles.size(), 3u);
            EXPECT_GE(idles[1], c.min_ms);
            EXPECT_LE(idles[1], c.max_ms);
            EXPECT_EQ(idles[2], pc::longest_release_ms) << "nothing read since the last release";
        }
    }
}

}  // namespace
