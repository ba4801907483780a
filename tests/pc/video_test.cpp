/*
 * Checks the emulated text screen through the ways a program reaches it: interrupt 10h, direct
 * writes to text memory, the colour adapter's ports and DOS standard output. Results are read back
 * from memory, the BIOS data area and the view the machine gives its host. Tests that care about
 * bells or take-over install the recording screen themselves; the rest run without one. Once a
 * screen is installed, the first drawing takes it over and standard output follows it there until
 * it is given back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/host/services.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "tests/support/test_machine.h"

namespace {

class RecordingScreen final : public pc::ScreenHost {
public:
    void take_over() override { ++take_overs; }
    void bell() override { ++bells; }
    int take_overs = 0;
    int bells = 0;
};

class Video : public test::MachineTest {
protected:
    // Runs for every test, whether or not it installed the screen: the services must not keep a
    // pointer to a member of a fixture that is about to go.
    void TearDown() override {
        pc::host_services().screen = nullptr;
        pc::video_trace_ports(nullptr);
        test::MachineTest::TearDown();
    }
    void boot(pc::Adapter adapter) {
        pc::MachineConfig config;
        config.adapter = adapter;
        pc::boot(config, pc::host_services());
    }
    // Returns the registers as the interrupt left them, so queries and commands share one helper.
    // AH selects the function; AL is its argument.
    static pc::Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        pc::intr(0x10, r);
        return r;
    }
    // A row is 80 words or 160 bytes, so (24, 79) is at 3840 + 158 = 3998, the last word of the
    // 4000-byte page. The high byte is the attribute, the low byte the character.
    static uint16_t cell(int row, int col, uint16_t seg = 0xB800) {
        return pc::peekw(seg, static_cast<uint16_t>(row * 160 + col * 2));
    }
    static void put(int row, int col, uint16_t value) { pc::pokew(0xB800, static_cast<uint16_t>(row * 160 + col * 2), value); }
    static std::string text(int row, int first, int count) {
        std::string s;
        for (int c = first; c < first + count; ++c) s += static_cast<char>(cell(row, c) & 0xFF);
        return s;
    }
    // Goes through the BIOS call, with the row in DH and the column in DL, and so counts as
    // drawing when a screen is installed.
    static void cursor_at(int row, int col) { int10(0x0200, 0, 0, static_cast<uint16_t>((row << 8) | col)); }
    RecordingScreen screen;
};

TEST_F(Video, EachAdapterStartsInItsTextModeWithTheBiosDataArea) {
    struct {
        pc::Adapter adapter;
        uint8_t mode;
        uint16_t segment, crtc, equipment_bits;
        uint8_t cursor_start, cursor_end;
    } const cases[] = {
        {pc::Adapter::vga, 3, 0xB800, 0x3D4, 0x20, 6, 7},
        {pc::Adapter::cga, 3, 0xB800, 0x3D4, 0x20, 6, 7},
        {pc::Adapter::mda, 7, 0xB000, 0x3B4, 0x30, 11, 12},
    };
    for (const auto& c : cases) {
        boot(c.adapter);
        pc::Regs r = int10(0x0F00);
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.ah(), 80);
        EXPECT_EQ(r.bh(), 0);
        EXPECT_EQ(pc::peekb(0x40, 0x49), c.mode);
        EXPECT_EQ(pc::peekw(0x40, 0x4A), 80);
        EXPECT_EQ(pc::peekw(0x40, 0x63), c.crtc);
        EXPECT_EQ(pc::peekb(0x40, 0x65), 0x29) << "mode control: 80 x 25 text, video on, blink";
        EXPECT_EQ(pc::peekw(0x40, 0x10) & 0x30, c.equipment_bits);
        // The cursor shape is one little-endian word at 60h, so the start line is in the higher
        // byte.
        EXPECT_EQ(pc::peekb(0x40, 0x61), c.cursor_start);
        EXPECT_EQ(pc::peekb(0x40, 0x60), c.cursor_end);
        EXPECT_EQ(cell(0, 0, c.segment), 0x0720);
        EXPECT_EQ(cell(24, 79, c.segment), 0x0720);
        const pc::VideoView view = pc::video_view();
        // The view points into the machine's own text memory, so the host sees later writes
        // without asking for a new view.
        EXPECT_EQ(view.cells, pc::mem_ptr(c.segment, 0, 4000));
        EXPECT_TRUE(view.display_on);
    }
}

TEST_F(Video, OnlyEgaAndVgaAnswerTheInformationCall) {
    for (const auto adapter : {pc::Adapter::vga, pc::Adapter::cga, pc::Adapter::mda}) {
        boot(adapter);
        // BL goes in as 10h. An adapter that does not know the call leaves it there, which is how
        // programs tell them apart.
        pc::Regs r = int10(0x1200, 0x0010);
        EXPECT_EQ(r.bl() != 0x10, adapter == pc::Adapter::vga) << static_cast<int>(adapter);
    }
}

TEST_F(Video, ModeSetClearsUnlessBit7AndKnowsWhatTheAdapterCanDo) {
    put(5, 5, 0x1E41);
    int10(0x0083);  // mode 3, keep memory
    EXPECT_EQ(cell(5, 5), 0x1E41);
    cursor_at(3, 3);
    int10(0x0003);
    EXPECT_EQ(cell(5, 5), 0x0720);
    EXPECT_EQ(pc::video_view().cursor_row, 0);
    int10(0x0001);
    EXPECT_EQ(int10(0x0F00).al(), 1);
    EXPECT_EQ(int10(0x0F00).ah(), 40);
    // 28h differs from 29h in bit 0, the 80-column bit.
    EXPECT_EQ(pc::peekb(0x40, 0x65), 0x28);

    boot(pc::Adapter::cga);
    int10(0x0007);  // a colour adapter has no mode 7
    EXPECT_EQ(int10(0x0F00).al(), 3);
    boot(pc::Adapter::mda);
    int10(0x0003);
    EXPECT_EQ(int10(0x0F00).al(), 7);
}

TEST_F(Video, ScrollUpAndDownInAWindow) {
    // Row 0 is all 'A', row 1 all 'B' and so on, so a letter tells which row a cell came from.
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) put(r, c, static_cast<uint16_t>(0x0700 | ('A' + r)));
    }
    // CX is the top left corner, DX the bottom right, BH the attribute for blanked lines. Row 2
    // receives row 3's 'D', row 4 receives 'F', and row 5 becomes blanks in 1Fh.
    int10(0x0601, 0x1F00, 0x0205, 0x0509);  // up 1 in rows 2-5, columns 5-9
    EXPECT_EQ(text(2, 5, 5), "DDDDD");
    EXPECT_EQ(text(4, 5, 5), "FFFFF");
    EXPECT_EQ(cell(5, 5), 0x1F20);
    EXPECT_EQ(cell(5, 9), 0x1F20);
    EXPECT_EQ(cell(5, 10), 0x0746) << "outside the window";
    EXPECT_EQ(cell(2, 4), 0x0743);
    // Rows 10 and 11 ('K', 'L') move to 12 and 13 and leave blanks behind. Row 14 lies below the
    // window and keeps its 'O'.
    int10(0x0702, 0x4E00, 0x0A00, 0x0D4F);  // down 2 in rows 10-13, all columns
    EXPECT_EQ(cell(10, 0), 0x4E20);
    EXPECT_EQ(cell(11, 79), 0x4E20);
    EXPECT_EQ(text(12, 0, 3), "KKK");
    EXPECT_EQ(text(13, 0, 3), "LLL");
    EXPECT_EQ(text(14, 0, 1), "O");
    int10(0x0700, 0x0700, 0x0000, 0x184F);  // 0 lines: blank the whole window
    EXPECT_EQ(cell(0, 0), 0x0720);
    EXPECT_EQ(cell(24, 79), 0x0720);
}

TEST_F(Video, WriteWithRepeatCountLeavesTheCursor) {
    cursor_at(3, 78);
    // Counting cells from the top, (3, 78) is 318. Five cells end at 322, which is (4, 2), so the
    // run carries on into the next row.
    int10(0x09C4, 0x001E, 5);  // ─ five times from (3, 78) on
    EXPECT_EQ(cell(3, 78), 0x1EC4);
    EXPECT_EQ(cell(3, 79), 0x1EC4);
    EXPECT_EQ(cell(4, 2), 0x1EC4);
    EXPECT_EQ(cell(4, 3), 0x0720);
    EXPECT_EQ(pc::video_view().cursor_row, 3);
    EXPECT_EQ(pc::video_view().cursor_col, 78);
    // Function 0Ah leaves attributes alone: the cell keeps 1Eh from the write before.
    int10(0x0A41, 0, 2);  // characters only
    EXPECT_EQ(cell(3, 78), 0x1E41);
    pc::Regs r = int10(0x0800);
    EXPECT_EQ(r.al(), 0x41);
    EXPECT_EQ(r.ah(), 0x1E);
    cursor_at(24, 79);
    // The cursor is on the last cell, so one of the 500 characters lands. Offset 4000 is the first
    // word after the page.
    int10(0x0958, 0x0007, 500);  // never past the end of the page
    EXPECT_EQ(cell(24, 79), 0x0758);
    EXPECT_EQ(pc::peekw(0xB800, 4000), 0x0720);
}

TEST_F(Video, TeletypeWrapsScrollsAndRings) {
    pc::host_services().screen = &screen;
    // Set at column 0 because that is where the cursor stands after the wrap; the cell at column
    // 79 still has attribute 07h.
    put(24, 0, 0x1F58);  // the new line takes the colour under the cursor
    cursor_at(24, 78);
    for (const char c : std::string("ab")) int10(static_cast<uint16_t>(0x0E00 | c));
    EXPECT_EQ(text(23, 78, 2), "ab") << "wrapped off row 25 and scrolled up";
    EXPECT_EQ(pc::video_view().cursor_row, 24);
    EXPECT_EQ(pc::video_view().cursor_col, 0);
    EXPECT_EQ(cell(24, 0) >> 8, 0x1F);
    // The letter moves the cursor to column 1 and the first backspace returns it to 0, so the
    // second one has nowhere to go.
    int10(0x0E41);
    int10(0x0E08);
    EXPECT_EQ(pc::video_view().cursor_col, 0);
    int10(0x0E08);
    EXPECT_EQ(pc::video_view().cursor_col, 0) << "backspace stops at column 1";
    int10(0x0E07);
    EXPECT_EQ(screen.bells, 1);
    EXPECT_EQ(cell(24, 1) & 0xFF, ' ') << "BEL is not drawn";
}

// Programs spin on this port until a bit is set or until it is clear. A status that never changed
// would hang them, so eight reads must show bit 0 both ways and bit 3 set.
TEST_F(Video, StatusPortEndsEveryRetraceWait) {
    for (const auto adapter : {pc::Adapter::vga, pc::Adapter::cga}) {
        boot(adapter);
        bool h_set = false, h_clear = false, v_set = false;
        for (int i = 0; i < 8; ++i) {
            const uint8_t v = pc::inp(0x3DA);
            (v & 1 ? h_set : h_clear) = true;
            v_set |= (v & 8) != 0;
        }
        EXPECT_TRUE(h_set && h_clear && v_set) << static_cast<int>(adapter);
    }
    boot(pc::Adapter::mda);
    EXPECT_EQ(pc::inp(0x3DA), 0xFF) << "no colour adapter ports on a monochrome card";
}

TEST_F(Video, ModePortSwitchesTheDisplayOnACga) {
    boot(pc::Adapter::cga);
    // In 25h bit 3 (video on) is clear and bit 5 (blink) is set; 09h reverses both.
    pc::outp(0x3D8, 0x25);
    EXPECT_FALSE(pc::video_view().display_on);
    EXPECT_TRUE(pc::video_view().blink);
    pc::outp(0x3D8, 0x09);
    EXPECT_TRUE(pc::video_view().display_on);
    EXPECT_FALSE(pc::video_view().blink) << "bit 5 clear: bright backgrounds";
    boot(pc::Adapter::vga);
    pc::outp(0x3D8, 0x25);
    EXPECT_TRUE(pc::video_view().display_on) << "a VGA has no CGA mode register";
}

TEST_F(Video, CursorShapeAndVisibility) {
    // CH holds the start line and CL the end line. Bit 5 of CH (20h) hides the cursor whatever the
    // lines are.
    int10(0x0100, 0, 0x2000);
    EXPECT_FALSE(pc::video_view().cursor_visible);
    int10(0x0100, 0, 0x0F00);  // start below end: no cursor
    EXPECT_FALSE(pc::video_view().cursor_visible);
    int10(0x0100, 0, 0x0007);
    const pc::VideoView view = pc::video_view();
    EXPECT_TRUE(view.cursor_visible);
    EXPECT_EQ(view.cursor_start, 0);
    EXPECT_EQ(view.cursor_end, 7);
    EXPECT_EQ(int10(0x0300).cx, 0x0007);
}

TEST_F(Video, DrawingTakesTheScreenOverAndStandardOutputFollows) {
    pc::host_services().screen = &screen;
    int10(0x0F00);
    int10(0x0500);
    int10(0x1200, 0x0010);
    int10(0x0100, 0, 0x0607);
    int10(0x0300);
    EXPECT_EQ(screen.take_overs, 0) << "questions and set-up are not drawing";
    pc::dos_printf("before\n");
    EXPECT_EQ(console.output, "before\n");
    EXPECT_FALSE(pc::video_taken_over());

    // Moving the cursor already counts as drawing, unlike setting its shape or asking for its
    // position.
    cursor_at(2, 0);
    EXPECT_EQ(screen.take_overs, 1);
    EXPECT_TRUE(pc::video_taken_over());
    cursor_at(2, 0);
    EXPECT_EQ(screen.take_overs, 1) << "once";
    // The tab runs from column 1 to the next multiple of 8, so 'B' is the ninth character of the
    // row.
    pc::dos_printf("A\tB\nC");
    EXPECT_EQ(console.output, "before\n") << "standard output goes to the screen now";
    EXPECT_EQ(text(2, 0, 9), "A       B");
    EXPECT_EQ(text(3, 0, 1), "C") << "a line end is CR LF";
    EXPECT_EQ(pc::video_view().cursor_row, 3);
    EXPECT_EQ(pc::video_view().cursor_col, 1);

    pc::video_give_back();
    pc::dos_write("shell\n");
    EXPECT_EQ(console.output, "before\nshell\n");
    // The cursor survives the time given back: 'D' lands right after the 'C' at (3, 1).
    pc::video_retake();
    pc::dos_write("D");
    EXPECT_EQ(text(3, 1, 1), "D");
}

TEST_F(Video, WritingMemoryDirectlyTakesTheScreenOver) {
    pc::host_services().screen = &screen;
    pc::video_check_drawn();
    EXPECT_EQ(screen.take_overs, 0);
    // Direct writes pass through no call, so they are noticed by what memory holds. Storing the
    // value already there leaves nothing to notice.
    put(0, 0, 0x0720);  // what was there already
    pc::video_check_drawn();
    EXPECT_EQ(screen.take_overs, 0);
    put(10, 10, 0x1F41);
    pc::video_check_drawn();
    EXPECT_EQ(screen.take_overs, 1);
}

TEST_F(Video, WithoutASysopScreenNothingIsTakenOver) {
    // Both calls draw, but the services hold no screen, so standard output stays with the console.
    cursor_at(1, 1);
    int10(0x0E41);
    pc::dos_write("text\n");
    EXPECT_FALSE(pc::video_taken_over());
    EXPECT_EQ(console.output, "text\n");
}

}  // namespace
