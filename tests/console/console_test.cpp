/*
 * Checks the console routines against the emulated machine by reading back video memory, the BIOS
 * data area and the traced video ports. Most tests boot an adapter or take the fixture's, call
 * con_init to settle the segment and snow flag, fill the screen with a pattern that differs from
 * cell to cell, run one operation and compare cells inside and outside its target. Rows and
 * columns are 1-based in the console calls and 0-based in the BIOS. The snow tests record port
 * accesses instead, to prove the order of waits and writes. The last tests push BIOS key codes and
 * read them through the console.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/host/console.h"
#include "pc/host/services.h"
#include "pc/keyboard.h"
#include "pc/devices.h"
#include "tests/console/console_fixture.h"

namespace {

using console_test::ConsoleTest;

// Asks the BIOS through int 10h AH=0Fh, so the result doesn't depend on what the console believes.
uint8_t bios_mode() {
    pc::Regs r;
    r.ah() = 0x0F;
    pc::intr(0x10, r);
    return r.al();
}

void bios_set_mode(uint8_t mode) {
    pc::Regs r;
    r.ah() = 0x00;
    r.al() = mode;
    pc::intr(0x10, r);
}

// segment, snow and mode_after are what must hold once con_init has run.
struct InitCase {
    pc::Adapter adapter;
    int start_mode;  // -1: the adapter's own start mode
    uint16_t segment;
    bool snow;
    uint8_t mode_after;
};

class ConInit : public ConsoleTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(ConInit, FindsSegmentSnowAndTextMode) {
    const InitCase& c = GetParam();
    boot(c.adapter);
    // Must follow boot, which starts the adapter in its own mode.
    if (c.start_mode >= 0) bios_set_mode(static_cast<uint8_t>(c.start_mode));
    con_init();
    EXPECT_EQ(con_video_seg, c.segment);
    EXPECT_EQ(con_snow_check, c.snow);
    EXPECT_EQ(bios_mode(), c.mode_after);
    EXPECT_EQ(pc::peekb(0x40, 0x62), 0) << "display page 0";
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, ConInit,
    ::testing::Values(InitCase{pc::Adapter::vga, -1, 0xB800, false, 3},   // EGA/VGA in mode 3: direct
                      InitCase{pc::Adapter::cga, -1, 0xB800, true, 3},    // first colour adapter: snow
                      InitCase{pc::Adapter::mda, -1, 0xB000, false, 7},   // monochrome: B000h, no snow
                      InitCase{pc::Adapter::vga, 7, 0xB000, false, 7},    // VGA's mode 7 shows B000h
                      InitCase{pc::Adapter::vga, 1, 0xB800, false, 3},    // 40 columns: mode 3 set
                      InitCase{pc::Adapter::vga, 0x13, 0xB800, false, 3}, // graphics: mode 3 set
                      InitCase{pc::Adapter::cga, 4, 0xB800, true, 3},
                      InitCase{pc::Adapter::cga, 2, 0xB800, true, 2}));   // 80-column grey text is kept

TEST_F(ConsoleTest, MonochromeOutputLandsAtB000h) {
    boot(pc::Adapter::mda);
    con_init();
    // A marker in colour memory; it must survive, which shows that nothing was written to B800h.
    pc::pokew(0xB800, 0, 0x0720);
    con_fill(1, 1, 1, 3, 'M', 0x70);
    con_put_cell(2, 1, 'N', 0x07);
    // The attribute is the high byte and the character the low one: 70h and 'M' (4Dh).
    EXPECT_EQ(pc::peekw(0xB000, 0), 0x704D);
    // Offset 160 is the start of row 2, as a row is 80 cells of two bytes.
    EXPECT_EQ(pc::peekw(0xB000, 160), 0x074E);
    EXPECT_EQ(pc::peekw(0xB800, 0), 0x0720);
    EXPECT_EQ(pc::video_view().cells[0], 'M') << "what the adapter shows";
}

TEST_F(ConsoleTest, FillCoversExactlyItsRectangle) {
    con_init();
    fill_pattern();
    con_fill(3, 5, 4, 7, 'x', 0x1E);
    // Looks at the rectangle and a border one cell wide around it, so an edge that is off by one
    // shows on any side.
    for (int r = 2; r <= 5; ++r) {
        for (int c = 4; c <= 8; ++c) {
            const bool inside = r >= 3 && r <= 4 && c >= 5 && c <= 7;
            EXPECT_EQ(cell(r, c), inside ? 0x1E78 : pattern(r, c)) << r << "," << c;
        }
    }
    con_fill(1, 1, 25, 80, ' ', 0x07);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(text(r), std::string(80, ' '));
    EXPECT_EQ(cell(25, 80), 0x0720);
}

TEST_F(ConsoleTest, PutCellStoresCharacterAndAttributeTogether) {
    con_init();
    fill_pattern();
    // 'Z' + 0x100 is 15Ah, of which 5Ah is stored. The cell is the last on the screen, at offset
    // 24 * 160 + 79 * 2 = 3998.
    con_put_cell(25, 80, 'Z' + 0x100, 0x4F);  // only the low bytes count
    EXPECT_EQ(pc::peekw(0xB800, 24 * 160 + 79 * 2), 0x4F5A);
    EXPECT_EQ(cell(25, 79), pattern(25, 79));
}

TEST_F(ConsoleTest, SaveIsRowAfterRowAndRestorePutsTheCellsBack) {
    con_init();
    fill_pattern();
    // Three rows of four cells at two bytes each, with no gaps: cell (r, c) of the block starts at
    // (r * 4 + c) * 2.
    std::array<uint8_t, 3 * 4 * 2> saved{};
    con_save(2, 3, 4, 6, saved.data());
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            const uint16_t expected = pattern(2 + r, 3 + c);
            EXPECT_EQ(saved[static_cast<std::size_t>((r * 4 + c) * 2)], expected & 0xFF);
            EXPECT_EQ(saved[static_cast<std::size_t>((r * 4 + c) * 2 + 1)], expected >> 8);
        }
    }
    // Overwrites everything first, so the cells checked below can only have come from the buffer.
    con_fill(1, 1, 25, 80, 'z', 0x70);
    con_restore(2, 3, 4, 6, saved.data());
    EXPECT_EQ(cell(2, 3), pattern(2, 3));
    EXPECT_EQ(cell(4, 6), pattern(4, 6));
    EXPECT_EQ(cell(4, 7), 0x707A) << "nothing outside the rectangle";
    EXPECT_EQ(cell(5, 3), 0x707A);
    // The same cells put back elsewhere.
    con_restore(20, 70, 22, 73, saved.data());
    EXPECT_EQ(cell(20, 70), pattern(2, 3));
    EXPECT_EQ(cell(22, 73), pattern(4, 6));

    // The full screen, 25 * 80 cells of two bytes.
    std::vector<uint8_t> whole(4000);
    fill_pattern();
    con_save(1, 1, 25, 80, whole.data());
    con_fill(1, 1, 25, 80, ' ', 0x07);
    con_restore(1, 1, 25, 80, whole.data());
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(cell(r, 80), pattern(r, 80));
}

struct MoveCase {
    const char* name;
    int top, left, bottom, right, dest_row, dest_col;
};

// The cases overlap in each direction, because a copy made in the wrong order would overwrite
// source cells before they are read.
class ConMove : public ConsoleTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ConMove, BlockArrivesIntactAndTheRestKeepsItsCells) {
    const MoveCase& m = GetParam();
    con_init();
    fill_pattern();
    // One row and one column larger than the screen so it can be indexed 1-based; index 0 is
    // unused.
    std::array<std::array<uint16_t, 81>, 26> expected{};
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) expected[r][c] = pattern(r, c);
    }
    for (int r = m.top; r <= m.bottom; ++r) {
        // Takes the source from pattern() and not from expected, so overlap can't spoil the model.
        // In "scroll up" row 2 lands on 1 + 2 - 2 = 1.
        for (int c = m.left; c <= m.right; ++c) expected[m.dest_row + r - m.top][m.dest_col + c - m.left] = pattern(r, c);
    }
    con_move(m.top, m.left, m.bottom, m.right, m.dest_row, m.dest_col);
    for (int r = 1; r <= 25; ++r) {
        // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(cell(r, c), expected[r][c]) << m.name << " at " << r << "," << c;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Overlaps, ConMove,
    ::testing::Values(MoveCase{"scroll up", 2, 1, 23, 80, 1, 1}, MoveCase{"scroll down", 1, 1, 22, 80, 2, 1},
                      MoveCase{"left within a row", 5, 2, 5, 80, 5, 1},
                      MoveCase{"right within a row", 5, 1, 5, 77, 5, 4},
                      MoveCase{"down and right", 3, 3, 10, 20, 4, 5}, MoveCase{"up and left", 4, 5, 11, 22, 3, 3},
                      MoveCase{"apart", 1, 1, 2, 10, 20, 60}, MoveCase{"onto itself", 6, 6, 9, 9, 6, 6}),
    [](const ::testing::TestParamInfo<MoveCase>& info) {
        // GoogleTest doesn't accept blanks in test names, so they become underscores.
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

// Only the character bytes change, so the attributes must still be the pattern's. An empty string
// must leave its cell alone.
TEST_F(ConsoleTest, WriteStringKeepsTheColoursOnScreen) {
    con_init();
    fill_pattern();
    con_write_string(3, 5, "Hi\x07\x0A!");
    const char expected[] = "Hi\x07\x0A!";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ch(3, 5 + i), static_cast<uint8_t>(expected[i])) << "control codes are stored as they are";
        EXPECT_EQ(attr(3, 5 + i), pattern(3, 5 + i) >> 8);
    }
    EXPECT_EQ(cell(3, 10), pattern(3, 10));
    con_write_string(3, 20, "");
    EXPECT_EQ(cell(3, 20), pattern(3, 20));
}

class ConPutc : public ConsoleTest {
protected:
    // con_init comes before the pattern because fill_pattern writes to con_video_seg.
    void SetUp() override {
        ConsoleTest::SetUp();
        con_init();
        fill_pattern();
    }
};

// The window is rows 1 to 23. The attribute is 1 * 16 + 14 = 1Eh, which with 'Q' (51h) makes
// 1E51h. The row that opens at the foot is blank in 07h, not in the local colours.
TEST_F(ConPutc, PrintableAtColumn80OfRow23WrapsAndScrollsTheWindow) {
    local_fg = 14;
    local_bg = 1;
    con_cursor_move(23, 80);
    EXPECT_EQ(con_putc('Q'), 'Q');
    EXPECT_EQ(cell(22, 80), 0x1E51) << "written at (23, 80), then scrolled up with the window";
    for (int r = 1; r <= 21; ++r) EXPECT_EQ(cell(r, 7), pattern(r + 1, 7)) << r;
    EXPECT_EQ(cell(22, 79), pattern(23, 79));
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(cell(23, c), 0x0720) << c;
    EXPECT_EQ(cell(24, 1), pattern(24, 1)) << "the status rows are not the window's";
    EXPECT_EQ(cell(25, 80), pattern(25, 80));
    EXPECT_EQ(con_cursor_row(), 23);
    EXPECT_EQ(con_cursor_column(), 1);
}

TEST_F(ConPutc, PrintableUsesTheLocalColourAndAdvances) {
    local_fg = 12;
    local_bg = 9;  // 8-15: blink on background 1
    con_cursor_move(10, 40);
    con_putc(0x07);  // other control codes are drawn as characters
    // Background 9 and foreground 12 give 9 * 16 + 12 = 9Ch, whose top bit is the blink bit.
    EXPECT_EQ(cell(10, 40), 0x9C07);
    EXPECT_EQ(con_cursor_row(), 10);
    EXPECT_EQ(con_cursor_column(), 41);
}

// At (1, 1) there is nowhere to go and the cursor stays; at column 1 of a lower row it goes to
// column 80 of the row above.
TEST_F(ConPutc, BackspaceMovesWithoutErasing) {
    con_cursor_move(1, 1);
    con_putc(0x08);
    EXPECT_EQ(con_cursor_row(), 1);
    EXPECT_EQ(con_cursor_column(), 1);
    con_cursor_move(5, 1);
    con_putc(0x08);
    EXPECT_EQ(con_cursor_row(), 4);
    EXPECT_EQ(con_cursor_column(), 80);
    con_cursor_move(5, 10);
    con_putc(0x08);
    EXPECT_EQ(con_cursor_column(), 9);
    // Covers every row the cursor visited, since a backspace that erased would leave a blank.
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(cell(r, c), pattern(r, c)) << r << "," << c;
    }
}

// A line feed keeps the column and a carriage return keeps the row. On row 23 a line feed scrolls
// the window instead of moving the cursor.
TEST_F(ConPutc, LineFeedAndCarriageReturn) {
    con_cursor_move(10, 33);
    con_putc(0x0A);
    EXPECT_EQ(con_cursor_row(), 11);
    EXPECT_EQ(con_cursor_column(), 33);
    con_putc(0x0D);
    EXPECT_EQ(con_cursor_row(), 11);
    EXPECT_EQ(con_cursor_column(), 1);
    EXPECT_EQ(cell(10, 33), pattern(10, 33));

    con_cursor_move(23, 33);
    con_putc(0x0A);
    EXPECT_EQ(con_cursor_row(), 23) << "at the window's foot the cursor stays";
    EXPECT_EQ(con_cursor_column(), 33);
    EXPECT_EQ(cell(22, 1), pattern(23, 1));
    EXPECT_EQ(cell(23, 1), 0x0720);
}

TEST_F(ConsoleTest, CursorPositionThroughTheBios) {
    con_init();
    con_cursor_move(12, 40);
    EXPECT_EQ(con_cursor_row(), 12);
    EXPECT_EQ(con_cursor_column(), 40);
    // The BIOS keeps the 0-based row in the high byte and the column in the low one, so (12, 40)
    // is stored as 11 and 39.
    EXPECT_EQ(pc::peekw(0x40, 0x50), (11 << 8) | 39) << "page 0's cursor in the BIOS data area";
    const pc::VideoView view = pc::video_view();
    EXPECT_EQ(view.cursor_row, 11);
    EXPECT_EQ(view.cursor_col, 39);
}

// Whoever moved the cursor last (the BIOS for someone else, its teletype, a
// mode set), the console reads it where the BIOS has it, and reading it is
// no interrupt: a character drawn costs one cursor move and nothing more.
TEST_F(ConsoleTest, CursorReadAgreesWithTheBiosAfterOthersMoveIt) {
    struct Case {
        const char* mover;
        void (*move)();
        int row, column;  // 1-based
    };
    const Case cases[] = {
        {"int 10h AH=02h", [] {
             pc::Regs r;
             r.ah() = 0x02;
             r.dh() = 17;
             r.dl() = 63;
             pc::intr(0x10, r);
         }, 18, 64},
        {"the teletype", [] {
             pc::Regs r;
             r.ah() = 0x02;
             // Starts at (5, 79) counted from 1: 'a' goes to column 79, 'b' to column 80, and 'c'
             // to column 1 of row 6, which leaves the cursor at (6, 2).
             r.dh() = 4;
             r.dl() = 78;
             pc::intr(0x10, r);
             for (const char ch : {'a', 'b', 'c'}) {
                 r.ax = static_cast<uint16_t>(0x0E00 | ch);
                 pc::intr(0x10, r);
             }
         }, 6, 2},
        {"a mode set", [] { bios_set_mode(3); }, 1, 1},
    };
    con_init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mover);
        // None of the movers ends at (9, 9), so a position remembered from this call would be
        // noticed.
        con_cursor_move(9, 9);
        c.move();
        pc::Regs r;
        r.ah() = 0x03;
        pc::intr(0x10, r);
        // Checks the BIOS itself first, so a wrong expectation in the table is told apart from a
        // wrong console reading.
        EXPECT_EQ(r.dh() + 1, c.row) << "the BIOS";
        EXPECT_EQ(r.dl() + 1, c.column) << "the BIOS";
        EXPECT_EQ(con_cursor_row(), c.row);
        EXPECT_EQ(con_cursor_column(), c.column);
    }
    int int10 = 0;
    const pc::FarPtr bios = pc::read_vector(0x10);
    // Static, so the handler below can use it without capturing it.
    static int* count = nullptr;
    count = &int10;
    // Counts the call and passes it on to the BIOS; without the second step the cursor wouldn't
    // move and the position checks below would fail.
    pc::install_code(pc::FarPtr{0x2000, 0x0000}, {}, [bios](pc::Regs& r) {
        ++*count;
        pc::call_far(bios, r);
    });
    pc::write_vector(0x10, pc::FarPtr{0x2000, 0x0000});
    con_cursor_move(5, 5);
    // Drops what con_cursor_move has just added, so that only con_putc is counted.
    int10 = 0;
    con_putc('x');
    EXPECT_EQ(int10, 1) << "the move to the next column";
    EXPECT_EQ(con_cursor_row(), 5);
    EXPECT_EQ(con_cursor_column(), 6);
    // The handler writes through a pointer to int10, which ends with this test, so the old vector
    // goes back first.
    pc::write_vector(0x10, bios);
}

void bios_set_shape(uint16_t cx) {
    pc::Regs r;
    r.ah() = 0x01;
    r.cx = cx;
    pc::intr(0x10, r);
}

uint16_t bios_shape() {
    pc::Regs r;
    r.ah() = 0x03;
    pc::intr(0x10, r);
    return r.cx;
}

// con_cursor_shape starts at -1, -1 and is filled once. 2000h sets the bit in CH that hides the
// cursor.
TEST_F(ConsoleTest, CursorOnRestoresTheShapeFromBeforeTheFirstOff) {
    con_init();
    bios_set_shape(0x0507);
    con_cursor_off();
    EXPECT_EQ(bios_shape(), 0x2000);
    EXPECT_FALSE(pc::video_view().cursor_visible);
    EXPECT_EQ(con_cursor_shape[0], 5);
    EXPECT_EQ(con_cursor_shape[1], 7);
    con_cursor_on();
    EXPECT_EQ(bios_shape(), 0x0507);
    EXPECT_TRUE(pc::video_view().cursor_visible);
    // Later shapes are not taken: the first one stays the shape to restore.
    bios_set_shape(0x0007);
    con_cursor_off();
    con_cursor_on();
    EXPECT_EQ(bios_shape(), 0x0507);
}

// Turning the cursor on before it was ever off must also store the shape, so the later 0607h is
// not picked up.
TEST_F(ConsoleTest, CursorOnFirstCapturesTheShapeToo) {
    con_init();
    bios_set_shape(0x0B0C);
    con_cursor_on();
    EXPECT_EQ(bios_shape(), 0x0B0C);
    con_cursor_off();
    bios_set_shape(0x0607);
    con_cursor_on();
    EXPECT_EQ(bios_shape(), 0x0B0C);
}

class SnowTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        boot(pc::Adapter::cga);
        con_init();
        ASSERT_TRUE(con_snow_check);
        // Starts after con_init, so the log holds only the accesses of the operation under test.
        pc::video_trace_ports(&log);
    }
    void TearDown() override {
        // Detaches the log, a member of this fixture, before the rest is taken down.
        pc::video_trace_ports(nullptr);
        ConsoleTest::TearDown();
    }
    // A block transfer: a vertical retrace wait on 3DAh, display off, the
    // transfer, then the BIOS's mode byte back to 3D8h.
    void expect_block_bracket(const char* what) {
        // The least a transfer can log is one status read and two mode writes.
        ASSERT_GE(log.size(), 3u) << what;
        std::size_t i = 0;
        while (i < log.size() && !log[i].write) {
            EXPECT_EQ(log[i].port, 0x3DA) << what;
            const bool last_read = i + 1 < log.size() && log[i + 1].write;
            // Bit 3 of the status port is vertical retrace. It must be clear on each read but the
            // last, which is the one directly before the first write.
            EXPECT_EQ((log[i].value & 0x08) != 0, last_read) << what << ": waits until vertical retrace, no longer";
            ++i;
        }
        // After the reads come exactly two writes, off and on again, with nothing between them.
        ASSERT_EQ(log.size(), i + 2) << what;
        // The mode byte 29h has the display enable bit (08h) set, and 25h has it clear.
        EXPECT_EQ(log[i], (pc::PortAccess{0x3D8, 0x25, true, true})) << what;
        EXPECT_EQ(log[i + 1], (pc::PortAccess{0x3D8, pc::peekb(0x40, 0x65), true, true})) << what;
        EXPECT_EQ(pc::peekb(0x40, 0x65), 0x29);
        EXPECT_TRUE(pc::video_view().display_on) << what;
        // Leaves an empty log, so the next operation can be checked by the same call.
        log.clear();
    }
    // One cell per horizontal retrace, interrupts held off for the wait.
    static void expect_cell_waits(const std::vector<pc::PortAccess>& group) {
        ASSERT_GE(group.size(), 1u);
        for (const auto& a : group) {
            EXPECT_EQ(a.port, 0x3DA);
            EXPECT_FALSE(a.write);
            EXPECT_FALSE(a.interrupts);
        }
        EXPECT_TRUE(group.back().value & 0x01) << "the store follows the start of a retrace";
        // A read with bit 0 clear must come before the final one with it set. Reads of 1, 1, 0, 0,
        // 1 pass; a lone 1 fails, because that retrace might be nearly over when the store
        // happens.
        bool seen_clear = false;
        for (std::size_t i = 0; i + 1 < group.size(); ++i) seen_clear |= (group[i].value & 0x01) == 0;
        EXPECT_TRUE(seen_clear) << "a retrace already under way is waited out";
    }
    std::vector<pc::PortAccess> log;
};

TEST_F(SnowTest, BlockOperationsSwitchTheDisplayOffForTheTransfer) {
    con_fill(1, 1, 25, 80, ' ', 0x07);
    expect_block_bracket("fill");
    std::vector<uint8_t> buffer(4000);
    con_save(1, 1, 25, 80, buffer.data());
    expect_block_bracket("save");
    con_restore(1, 1, 25, 80, buffer.data());
    expect_block_bracket("restore");
    con_move(2, 1, 23, 80, 1, 1);
    expect_block_bracket("move");
}

TEST_F(SnowTest, DisplayIsDarkDuringTheTransfer) {
    // What the adapter shows while the mode port holds 25h.
    pc::outp(0x3D8, 0x25);
    EXPECT_FALSE(pc::video_view().display_on);
    pc::outp(0x3D8, pc::peekb(0x40, 0x65));
    EXPECT_TRUE(pc::video_view().display_on);
}

TEST_F(SnowTest, CellWritesWaitForHorizontalRetraceWithInterruptsOff) {
    con_put_cell(1, 1, 'A', 0x07);
    // Interrupts are off only for the wait and the store and must be on again on return.
    EXPECT_TRUE(pc::interrupts_enabled());
    expect_cell_waits(log);
    EXPECT_EQ(cell(1, 1), 0x0741);
    log.clear();

    con_write_string(2, 1, "abc");
    EXPECT_EQ(text(2, 1, 3), "abc");
    // Three waits, one per character: each ends on the first read with bit 0
    // set after one with it clear.
    std::vector<std::vector<pc::PortAccess>> groups(1);
    bool clear_seen = false;
    for (const auto& a : log) {
        groups.back().push_back(a);
        if ((a.value & 0x01) == 0) {
            clear_seen = true;
        } else if (clear_seen) {
            // A set bit after a clear one ends a character's wait, so the next read opens a new
            // group. Set bits before the first clear one belong to the current wait.
            groups.emplace_back();
            clear_seen = false;
        }
    }
    // The end of the last wait has already opened a group with nothing to put in it.
    if (groups.back().empty()) groups.pop_back();
    ASSERT_EQ(groups.size(), 3u);
    for (const auto& g : groups) expect_cell_waits(g);
}

TEST_F(ConsoleTest, NoPortTrafficWithoutSnowAvoidance) {
    for (const pc::Adapter adapter : {pc::Adapter::vga, pc::Adapter::mda}) {
        boot(adapter);
        // Runs before tracing starts, so its own port use, if it has any, doesn't count here.
        con_init();
        std::vector<pc::PortAccess> log;
        pc::video_trace_ports(&log);
        std::vector<uint8_t> buffer(4000);
        con_fill(1, 1, 25, 80, ' ', 0x07);
        con_save(1, 1, 25, 80, buffer.data());
        con_restore(1, 1, 25, 80, buffer.data());
        con_move(2, 1, 23, 80, 1, 1);
        con_put_cell(1, 1, 'x', 7);
        con_write_string(1, 1, "xyz");
        // The log is local to this pass of the loop, so tracing must stop before it goes away.
        pc::video_trace_ports(nullptr);
        EXPECT_TRUE(log.empty()) << static_cast<int>(adapter);
    }
}

TEST_F(ConsoleTest, KeyWaitingLeavesTheKeyQueued) {
    con_init();
    EXPECT_EQ(con_key_waiting(), 0);
    // Scan code 1Eh in the high byte and 'a' (61h) in the low one.
    ASSERT_TRUE(pc::keyboard_push(0x1E61));
    EXPECT_EQ(con_key_waiting(), 1);
    EXPECT_EQ(con_key_waiting(), 1);
    EXPECT_EQ(con_get_key(), 'a');
    EXPECT_EQ(con_key_waiting(), 0);
}

// A low byte of 0 marks a key without a character: 3B00h gives 256 + 3Bh. Otherwise the low byte
// is the key and the scan code is dropped, so 1C0Dh gives 13.
TEST_F(ConsoleTest, ExtendedKeysComeAs256PlusScanCode) {
    con_init();
    struct {
        uint16_t bios;
        int key;
    } const cases[] = {{0x3B00, 256 + 0x3B}, {0x2000, 256 + 0x20}, {0x4700, 256 + 0x47},
                       {0x1C0D, 13},         {0x011B, 27},         {0x0E08, 8}};
    // All six are queued before the first is read, so the order is checked as well.
    for (const auto& c : cases) ASSERT_TRUE(pc::keyboard_push(c.bios));
    for (const auto& c : cases) EXPECT_EQ(con_get_key(), c.key) << std::hex << c.bios;
}

// A keyboard on which a key is typed only after the program has looked
// a few times.
class LateKeyboard final : public pc::KeyboardHost {
public:
    bool next_key(uint16_t& code, bool asked) override {
        // Counts only calls made with asked set, so other polling doesn't bring the key nearer.
        if (asked) ++looks;
        // Refuses until the 200th counted look and again once the key is handed over, so F10
        // arrives exactly once.
        if (looks < 200 || delivered) return false;
        delivered = true;
        code = 0x4400;  // F10
        return true;
    }
    int looks = 0;
    bool delivered = false;
};

TEST_F(ConsoleTest, GetKeyWaitsForAKey) {
    con_init();
    LateKeyboard keyboard;
    // Points at a local object; the fixture's TearDown sets the pointer back to null.
    pc::host_services().keyboard = &keyboard;
    EXPECT_EQ(con_get_key(), 256 + 0x44);
    EXPECT_GE(keyboard.looks, 200);
}

}  // namespace
