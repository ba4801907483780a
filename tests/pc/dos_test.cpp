#include <gtest/gtest.h>

#include <filesystem>

#include "pc/bios_time.h"
#include "pc/dos.h"
#include "pc/idle.h"
#include "pc/host/manual_clock.h"
#include "tests/support/test_machine.h"

namespace {

class Dos : public test::MachineTest {};

TEST_F(Dos, DateAndTimeComeFromTheOneClock) {
    clock.set({2026, 2, 5, 23, 59, 58, 50});
    const pc::DosDate d = pc::dos_get_date();
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 5);
    EXPECT_EQ(d.day_of_week, 4);  // a Thursday
    const pc::DosTime t = pc::dos_get_time();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
    EXPECT_EQ(t.hundredths, 50);

    clock.advance_ms(2000);
    EXPECT_EQ(pc::dos_get_date().day, 6);
    EXPECT_EQ(pc::dos_get_time().hour, 0);
}

TEST_F(Dos, SetDateRefusesImpossibleDatesAndChangesNothing) {
    clock.set({2026, 12, 22, 10, 0, 0, 0});
    struct Case { int y, m, d; bool ok; };
    const Case cases[] = {
        {2024, 2, 29, true}, {2026, 2, 29, false}, {2026, 13, 1, false}, {2026, 4, 31, false},
        {0x4445, 0x53, 0x51, false},  // DESQview's signature in place of a date
        {1979, 12, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        const pc::DosDate before = pc::dos_get_date();
        pc::Regs r;
        r.ah() = 0x2B;
        r.cx = static_cast<uint16_t>(c.y);
        r.dh() = static_cast<uint8_t>(c.m);
        r.dl() = static_cast<uint8_t>(c.d);
        pc::intr(0x21, r);
        EXPECT_EQ(r.al(), c.ok ? 0x00 : 0xFF);
        const pc::DosDate after = pc::dos_get_date();
        if (c.ok) {
            EXPECT_EQ(after.year, c.y);
            EXPECT_EQ(after.month, c.m);
            EXPECT_EQ(after.day, c.d);
            pc::dos_set_date(before.year, before.month, before.day);
        } else {
            EXPECT_EQ(after.day, before.day);
            EXPECT_EQ(after.month, before.month);
        }
    }
}

TEST_F(Dos, VersionAndVectors) {
    pc::Regs r;
    r.ah() = 0x30;
    pc::intr(0x21, r);
    EXPECT_EQ(r.al(), 6);
    EXPECT_EQ(r.ah(), 22);

    const pc::FarPtr old = pc::dos_get_vector(0x0B);
    pc::dos_set_vector(0x0B, pc::FarPtr{0x1000, 0x0200});
    EXPECT_EQ(pc::read_vector(0x0B), (pc::FarPtr{0x1000, 0x0200}));
    EXPECT_EQ(pc::dos_get_vector(0x0B), (pc::FarPtr{0x1000, 0x0200}));
    pc::dos_set_vector(0x0B, old);
    EXPECT_EQ(pc::read_vector(0x0B), old);
}

TEST_F(Dos, TickCountFollowsTheClockAndFlagsMidnight) {
    clock.set({2026, 12, 22, 0, 0, 10, 0});
    EXPECT_EQ(pc::bios_ticks(), 182u);  // 10 s at 18.2065 Hz
    const uint32_t word = pc::peekw(0x40, 0x6C) | (static_cast<uint32_t>(pc::peekw(0x40, 0x6E)) << 16);
    EXPECT_EQ(word, 182u);

    clock.set({2026, 12, 22, 23, 59, 59, 99});
    EXPECT_EQ(pc::bios_ticks(), pc::ticks_per_day - 1);
    clock.advance_ms(20);
    pc::Regs r;
    r.ah() = 0x00;
    pc::intr(0x1A, r);
    EXPECT_EQ(r.al(), 1) << "the midnight flag is reported once";
    EXPECT_LT((static_cast<uint32_t>(r.cx) << 16 | r.dx), 5u);
    pc::intr(0x1A, r);
    EXPECT_EQ(r.al(), 0);
}

// The timer counts at 1193182 Hz / 65536; the BIOS wraps its count a little
// before the day is over at that rate, so the last tick lasts until midnight
// and the count never reaches the wrap value.
TEST_F(Dos, TickCountRunsAtTheTimersRateAndItsLastTickLastsUntilMidnight) {
    struct Case { int hour, minute, second, hundredths; uint32_t ticks; int ms_to_next; };
    const Case cases[] = {
        {1, 0, 0, 0, 65543, 31},
        {12, 0, 0, 0, 786521, 37},
        {23, 59, 59, 80, pc::ticks_per_day - 1, 110},
        {23, 59, 59, 90, pc::ticks_per_day - 1, 100},
        {23, 59, 59, 99, pc::ticks_per_day - 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second << "." << c.hundredths);
        clock.set({2026, 12, 22, c.hour, c.minute, c.second, c.hundredths});
        pc::idle_reset();
        EXPECT_EQ(pc::bios_ticks(), c.ticks);
        EXPECT_EQ(pc::ms_until_next_tick(), c.ms_to_next);
    }
}

TEST_F(Dos, DriveAndDirectoryAreKeptAndRestored) {
    std::filesystem::create_directories(dir / "doors" / "mq");
    std::filesystem::create_directories(dir / "other");
    map_drives({{2, dir.string()}, {3, (dir / "other").string()}});
    pc::boot(pc::MachineConfig{}, pc::host_services());  // drive C:, process directory = C:\ (the scratch root)

    EXPECT_EQ(pc::dos_get_drive(), 2);
    std::string cur;
    ASSERT_TRUE(pc::dos_get_cur_dir(0, cur));
    EXPECT_EQ(cur, "");

    ASSERT_TRUE(pc::dos_change_dir("\\DOORS\\MQ"));  // found in a lower-case tree
    ASSERT_TRUE(pc::dos_get_cur_dir(0, cur));
    EXPECT_EQ(cur, "doors\\mq");
    EXPECT_EQ(std::filesystem::current_path(), dir / "doors" / "mq");

    pc::dos_set_drive(3);
    EXPECT_EQ(pc::dos_get_drive(), 3);
    EXPECT_EQ(std::filesystem::current_path(), dir / "other");
    ASSERT_TRUE(pc::dos_get_cur_dir(3, cur));  // 3 = C: counted from 1
    EXPECT_EQ(cur, "doors\\mq") << "each drive keeps its own directory";

    pc::dos_set_drive(2);
    EXPECT_EQ(std::filesystem::current_path(), dir / "doors" / "mq");
    EXPECT_FALSE(pc::dos_change_dir("\\NO\\SUCH"));
    EXPECT_EQ(std::filesystem::current_path(), dir / "doors" / "mq");
}

TEST_F(Dos, ConsoleLineInputIsBounded) {
    console.typed = {"JOHN SMITH", std::string(100, 'x')};
    char buffer[11];
    ASSERT_TRUE(pc::dos_read_line(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "JOHN SMITH");
    ASSERT_TRUE(pc::dos_read_line(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), std::string(10, 'x'));
    EXPECT_FALSE(pc::dos_read_line(buffer, sizeof buffer)) << "nothing more can be typed";
}

TEST_F(Dos, DelayMovesTheManualClock) {
    clock.set({2026, 12, 22, 12, 0, 0, 0});
    pc::delay(1000);
    EXPECT_EQ(pc::dos_get_time().second, 1);
}

int order[3];
int order_count = 0;
void first_handler() { order[order_count++] = 1; }
void second_handler() {
    order[order_count++] = 2;
    pc::dos_printf("second %d\n", order_count);
}

TEST_F(Dos, ExitRunsHandlersLastFirstThenEnds) {
    const test::ChildResult r = test::run_in_child([] {
        order_count = 0;
        pc::dos_atexit(first_handler);
        pc::dos_atexit(second_handler);
        pc::dos_atexit([] { pc::dos_printf("order %d%d\n", order_count, 0); });
        pc::dos_printf("\xFE bye\a\n");
        pc::dos_exit(99);
    });
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(r.output, "\xFE bye\a\norder 00\nsecond 1\n");
}

TEST_F(Dos, ExitFromInsideAHandlerFinishesTheRest) {
    const test::ChildResult r = test::run_in_child([] {
        pc::dos_atexit([] { pc::dos_write("last\n"); });
        pc::dos_atexit([] {
            pc::dos_write("first\n");
            pc::dos_exit(3);
        });
        pc::dos_exit(0);
    });
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.output, "first\nlast\n");
}

struct RoutedExit {
    int code;
};

// A harness that runs the program many times in one process: each exit
// runs that run's handlers and the shutdown steps, reaches the host's end
// with its code, and the process goes on; with the ordinary end, exit ends
// it again.
TEST_F(Dos, ExitRouteEndsEachRunAndTheProcessGoesOn) {
    const test::ChildResult r = test::run_in_child([] {
        void (*const ordinary)(int) = pc::host_services().end;
        pc::host_services().end = [](int code) { throw RoutedExit{code}; };
        for (const int code : {7, 0}) {
            try {
                pc::dos_atexit([] { pc::dos_write("handler\n"); });
                pc::add_shutdown_step([] { pc::dos_write("step\n"); });
                pc::dos_exit(code);
            } catch (const RoutedExit& e) {
                pc::dos_printf("route %d\n", e.code);
            }
        }
        pc::host_services().end = ordinary;
        pc::dos_exit(5);
    });
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.output, "handler\nstep\nroute 7\nhandler\nstep\nroute 0\n");
}

}  // namespace
