#include <cstring>
#include <vector>

#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/dos.h"
#include "pc/speaker.h"
#include "tests/setup_ui/toolkit_fixture.h"

namespace setup_ui_test {
namespace {

using ScreenTest = ToolkitTest;

TEST_F(ScreenTest, ClearBlanksEveryCellInThePairAndLeavesTheCursor) {
    fill_pattern();
    scr_goto(7, 33);
    scr_clear(14, 1);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) ASSERT_EQ(cell(row, column), (Cell{' ', 0x1E})) << row << "," << column;
    }
    EXPECT_EQ(bios_cursor().row, 7);
    EXPECT_EQ(bios_cursor().column, 33);
}

TEST_F(ScreenTest, CursorShapePositionAndState) {
    scr_cursor_off();
    EXPECT_TRUE(cursor_hidden());
    scr_goto(12, 34);
    CursorState s = scr_cursor_state();
    EXPECT_EQ(s.row, 12);
    EXPECT_EQ(s.column, 34);
    EXPECT_EQ(s.page, 0);
    EXPECT_EQ(s.start_line, 15);
    EXPECT_EQ(s.end_line, 0);
    scr_cursor_on();
    EXPECT_TRUE(cursor_shown());
    s = scr_cursor_state();
    EXPECT_EQ(s.start_line, 6);
    EXPECT_EQ(s.end_line, 7);
    scr_goto(24, 79);
    EXPECT_EQ(bios_cursor(), (Cursor{24, 79, 6, 7}));
}

TEST_F(ScreenTest, PutCharAndRunWriteAtTheCursorWithoutMovingIt) {
    fill_pattern();
    const Cell after = cell(5, 15);
    scr_goto(5, 10);
    scr_put_char('X', 15, 7);
    EXPECT_EQ(cell(5, 10), (Cell{'X', 0x7F}));
    EXPECT_EQ(cell(5, 11), (Cell{static_cast<uint8_t>('!' + (5 * 80 + 11) % 90), static_cast<uint8_t>((35 + 11) % 256)}));
    EXPECT_EQ(bios_cursor().column, 10);

    scr_put_run(0xB2, 5, 2, 0);
    for (int column = 10; column < 15; ++column) EXPECT_EQ(cell(5, column), (Cell{0xB2, 0x02}));
    EXPECT_EQ(cell(5, 15), after) << "one past the run";
    EXPECT_EQ(bios_cursor().column, 10);

    scr_put_run('Z', 0, 2, 0);
    scr_put_run('Z', -3, 2, 0);
    EXPECT_EQ(cell(5, 10), (Cell{0xB2, 0x02})) << "no count, nothing written";
}

TEST_F(ScreenTest, PrintAtPlacesEachCharacterAndLeavesTheCursorOnTheLast) {
    struct Case {
        std::string_view text;
        int row, column;
        std::string_view expected;  // row text from `column` on, as far as written
        int cursor_column;          // -1: the cursor did not move
    };
    const Case cases[] = {
        {"AB", 3, 78, "AB", 79},
        {"Hello", 0, 0, "Hello", 4},
        {std::string_view("\x01\x0D\x0A\x07", 4), 10, 5, std::string_view("\x01\x0D\x0A\x07", 4), 8},
        {"", 6, 6, "", -1},
        {"XYZ", 4, 78, "XY", 79},  // nothing runs into the next row
    };
    for (const Case& c : cases) {
        scr_clear(7, 0);
        scr_goto(20, 20);
        scr_print_at(c.text, 14, 4, c.row, c.column);
        EXPECT_EQ(row_text(c.row, c.column, c.column + static_cast<int>(c.expected.size()) - 1), c.expected) << c.text;
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(cell(c.row, c.column + static_cast<int>(i)).attr, 0x4E);
        EXPECT_EQ(bios_cursor().column, c.cursor_column < 0 ? 20 : c.cursor_column) << c.text;
        EXPECT_EQ(bios_cursor().row, c.cursor_column < 0 ? 20 : c.row) << c.text;
        EXPECT_EQ(cell(c.row + 1, 0), (Cell{' ', 0x07})) << c.text;
    }
}

TEST_F(ScreenTest, SavedRegionBlockIsLaidOutByteForByte) {
    fill_pattern();
    const SavedRegion r = scr_save(2, 3, 10, 12);
    ASSERT_TRUE(r);
    ASSERT_EQ(r.size(), 2u * 3u * 2u + 5u);
    const uint8_t* b = r.data();
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 3);
    EXPECT_EQ(b[2], 10);
    EXPECT_EQ(b[3], 12);
    EXPECT_EQ(b[4], 0);
    std::size_t at = 5;
    for (int row = 2; row <= 3; ++row) {
        for (int column = 10; column <= 12; ++column) {
            EXPECT_EQ(b[at++], cell(row, column).ch);
            EXPECT_EQ(b[at++], cell(row, column).attr);
        }
    }
    EXPECT_EQ(bios_cursor().row, 3) << "the cursor ends on the bottom-right cell";
    EXPECT_EQ(bios_cursor().column, 12);
    EXPECT_EQ(r.top(), 2);
    EXPECT_EQ(r.right(), 12);
}

TEST_F(ScreenTest, RestorePutsBackExactlyWhatWasSaved) {
    struct Case {
        int top, bottom, left, right;
        std::size_t size;
    };
    const Case cases[] = {{7, 7, 40, 40, 7}, {0, 24, 0, 79, 4005}, {11, 15, 19, 60, 5 * 42 * 2 + 5}};
    for (const Case& c : cases) {
        fill_pattern();
        const std::vector<uint8_t> before = screen_bytes();
        SavedRegion r = scr_save(c.top, c.bottom, c.left, c.right);
        EXPECT_EQ(r.size(), c.size);
        scr_clear(0, 4);
        scr_box(c.top, c.bottom, c.left, c.right, 1, true, 15, 2);
        // Outside the rectangle the screen stays cleared: restore writes only its own cells.
        const Cell outside = cell(c.top == 0 ? 24 : 0, 0);
        scr_restore(std::move(r));
        EXPECT_FALSE(r);  // NOLINT(bugprone-use-after-move): released by the restore
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                const bool inside = row >= c.top && row <= c.bottom && column >= c.left && column <= c.right;
                const auto at = static_cast<std::size_t>((row * 80 + column) * 2);
                const Cell expected = inside ? Cell{before[at], before[at + 1]} : Cell{' ', 0x40};
                ASSERT_EQ(cell(row, column), expected) << c.size << ": " << row << "," << column;
            }
        }
        if (c.top != 0) {
            EXPECT_EQ(outside, (Cell{' ', 0x40}));
        }
    }
}

TEST_F(ScreenTest, NestedRegionsRestoredInReverseOrderLeaveTheScreenAsBefore) {
    fill_pattern();
    const std::vector<uint8_t> before = screen_bytes();
    SavedRegion outer = scr_save(0, 10, 0, 40);
    scr_box(3, 8, 5, 30, 2, true, 0, 7);
    SavedRegion inner = scr_save(4, 6, 8, 20);
    scr_shade(4, 6, 8, 20, 7, 6, 3);
    scr_restore(std::move(inner));
    scr_restore(std::move(outer));
    EXPECT_EQ(screen_bytes(), before);
}

TEST_F(ScreenTest, AReversedRectangleHoldsNoCells) {
    fill_pattern();
    const std::vector<uint8_t> before = screen_bytes();
    SavedRegion r = scr_save(5, 4, 10, 12);
    EXPECT_EQ(r.size(), 5u);
    SavedRegion s = scr_save(5, 6, 12, 10);
    EXPECT_EQ(s.size(), 5u);
    scr_restore(std::move(r));
    scr_restore(std::move(s));
    scr_restore(SavedRegion{});
    EXPECT_EQ(screen_bytes(), before);
}

TEST_F(ScreenTest, OutOfMemoryEndsTheProgramWithItsMessage) {
    const test::ChildResult child = test::run_in_child([] {
        pc::host_services().screen = nullptr;  // standard output to the captured console
        SavedRegion first = scr_save(0, 0, 0, 0);
        scr_fail_allocations_after(0);
        SavedRegion second = scr_save(0, 24, 0, 79);
        pc::dos_write("survived");
    });
    EXPECT_EQ(child.exit_code, 1);
    EXPECT_EQ(child.output, "Unable to allocate memory!\n");
}

TEST_F(ScreenTest, TicksComeFromTheClockInterruptHighWordInCX) {
    next_tick = [] { return 0x0012ABCDu; };
    EXPECT_EQ(scr_ticks(), 0x0012ABCDu);
    // The machine's own service: the count of the time of day.
    pc::write_vector(0x1A, bios_clock);
    clock.set({2026, 12, 22, 13, 30, 0, 0});
    EXPECT_EQ(scr_ticks(), pc::ticks_at({2026, 12, 22, 13, 30, 0, 0}));
    EXPECT_GT(scr_ticks(), 0xFFFFu);
}

TEST_F(ScreenTest, WaitReturnsAsSoonAsTheCountHasAdvancedEnough) {
    struct Case {
        double seconds;
        uint32_t start;
        std::vector<uint32_t> counts;  // what the clock reads after the start
        int reads;                     // reads of the clock, the start included
    };
    const Case cases[] = {
        {0.15, 500, {500, 500, 501, 501, 502, 503}, 6},  // 2.73 ticks: two
        {1.0, 0, {17, 18, 19}, 3},                        // 18.2: eighteen
        {0.05, 700, {700}, 1},                            // less than a tick: no wait
        {0.0, 700, {700}, 1},
        {-2.0, 700, {700}, 1},
        {0.15, 0x1800AF, {0x1800AF, 0, 1, 2}, 4},        // across midnight
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        bool started = false;
        next_tick = [&]() -> uint32_t {
            if (!started) {
                started = true;
                return c.start;
            }
            return next < c.counts.size() ? c.counts[next++] : c.counts.back() + 100;
        };
        tick_reads = 0;
        scr_wait(c.seconds);
        EXPECT_EQ(tick_reads, c.reads) << c.seconds << " from " << c.start;
    }
}

// The speaker's ports as the tone drives them.
struct PortRecord {
    uint16_t port;
    uint8_t value;
    bool write;
    bool operator==(const PortRecord&) const = default;
};

TEST_F(ScreenTest, BeepProgramsChannelTwoAndGivesPort61hBack) {
    std::vector<PortRecord> log;
    uint8_t port61 = 0x4C;
    pc::claim_ports(0x42, 0x43, pc::PortHandler{
        [&](uint16_t port) { log.push_back({port, 0, false}); return uint8_t{0}; },
        [&](uint16_t port, uint8_t value) { log.push_back({port, value, true}); }});
    pc::claim_ports(0x61, 0x61, pc::PortHandler{
        [&](uint16_t port) { log.push_back({port, port61, false}); return port61; },
        [&](uint16_t port, uint8_t value) {
            port61 = value;
            log.push_back({port, value, true});
        }});
    int reads_while_sounding = 0;
    next_tick = [&] {
        if ((port61 & 3) == 3) ++reads_while_sounding;
        return ticks++;
    };
    scr_beep();
    const std::vector<PortRecord> expected{
        {0x43, 0xB6, true}, {0x61, 0x4C, false}, {0x42, 0x12, true},
        {0x42, 0x1F, true}, {0x61, 0x4F, true},  {0x61, 0x4C, true},
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(reads_while_sounding, 3) << "the start and two ticks on";
    EXPECT_EQ(port61, 0x4C);
}

TEST_F(ScreenTest, BeepSoundsAbout150HzOnTheSpeakerUntilTwoTicksPassed) {
    pc::outp(0x61, 0x30);
    double frequency = 0;
    bool sounding = false;
    next_tick = [&] {
        frequency = pc::speaker_frequency();
        sounding = pc::speaker_sounding();
        return ticks++;
    };
    scr_beep();
    EXPECT_TRUE(sounding);
    EXPECT_NEAR(frequency, 150.0, 0.1);
    EXPECT_FALSE(pc::speaker_sounding());
    EXPECT_EQ(pc::inp(0x61), 0x30);
    EXPECT_EQ(tones(), 1);
}

TEST_F(ScreenTest, ReadKeyGivesCharactersAndExtendedKeysAsZeroThenScanCode) {
    keyboard.type({ch('a'), ext(59), ch(13), ch(0xE1), ext(83)});
    EXPECT_EQ(scr_read_key(), 'a');
    EXPECT_EQ(scr_read_key(), 0);
    EXPECT_EQ(scr_read_key(), 59);
    EXPECT_EQ(scr_read_key(), 13);
    EXPECT_EQ(scr_read_key(), 0xE1);
    EXPECT_EQ(scr_read_key(), 0);
    EXPECT_EQ(scr_read_key(), 83);
    EXPECT_TRUE(keyboard.done());
}

}  // namespace
}  // namespace setup_ui_test
