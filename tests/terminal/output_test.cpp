// Output to both screens: the colour sequences, what goes on the line and
// when nothing does, and the bounded formatting buffer.
#include <cstring>
#include <new>
#include <string>

#include "tests/terminal/terminal_fixture.h"

namespace {

// term_printf's buffer comes from the nothrow array new; a test can make
// that fail.
bool fail_nothrow_new = false;

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (fail_nothrow_new) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace terminal_test {
namespace {

struct ColourCase {
    int fg, bg;
    const char* sequence;
};

constexpr ColourCase colour_cases[] = {
    {7, 0, "\x1b[0;37;40m"},     {14, 0, "\x1b[0;1;33;40m"}, {15, 0, "\x1b[0;1;37;40m"},
    {11, 0, "\x1b[0;1;36;40m"},  {10, 0, "\x1b[0;1;32;40m"}, {1, 0, "\x1b[0;34;40m"},
    {0, 7, "\x1b[0;30;47m"},     {12, 1, "\x1b[0;1;31;44m"}, {15, 12, "\x1b[0;5;1;37;41m"},
    {6, 3, "\x1b[0;33;46m"},     {8, 15, "\x1b[0;5;1;30;47m"},
};

TEST(AnsiFromAttr, GivesTheSequenceOfEachAttribute) {
    for (const auto& c : colour_cases) {
        char buffer[16];
        SCOPED_TRACE(c.sequence + 1);
        EXPECT_EQ(ansi_from_attr(c.fg | (c.bg << 4), buffer), buffer);
        EXPECT_STREQ(buffer, c.sequence);
    }
}

TEST(AnsiFromAttr, UsesOnlyTheLowByteAndFitsSixteenBytes) {
    char buffer[17];
    std::memset(buffer, 'x', sizeof buffer);
    ansi_from_attr(0x18F, buffer);
    EXPECT_STREQ(buffer, "\x1b[0;5;1;37;40m");
    EXPECT_EQ(std::strlen(buffer), 14u);  // the longest sequence
    EXPECT_EQ(buffer[15], 'x');
}

class OutputTest : public TerminalTest {};

TEST_F(OutputTest, EveryAttributeReachesTheLocalColourAndTheLine) {
    remote_call();
    for (int attr = 0; attr < 256; ++attr) {
        // Start from the opposite colour so that every part must change.
        term_set_color((attr ^ 0xFF) & 0x0F, (attr ^ 0xFF) >> 4);
        sent();
        term_set_color(attr & 0x0F, attr >> 4);
        char expected[16];
        ansi_from_attr(attr, expected);
        ASSERT_EQ(local_fg, attr & 0x0F) << "attribute " << attr;
        ASSERT_EQ(local_bg, attr >> 4) << "attribute " << attr;
        ASSERT_EQ(sent(), expected) << "attribute " << attr;
    }
}

TEST_F(OutputTest, LineFeedGoesOutAsLineFeedCarriageReturn) {
    remote_call();
    term_puts("A\nB");
    EXPECT_EQ(sent(), "A\n\rB");
    EXPECT_EQ(cell(1, 1).ch, 'A');
    EXPECT_EQ(cell(2, 1).ch, 'B');
    EXPECT_EQ(cursor_row(), 2);
    EXPECT_EQ(cursor_column(), 2);
}

TEST_F(OutputTest, OnlyTheLowByteIsSent) {
    remote_call();
    term_putc(0x141);
    term_putc(0x10A);
    EXPECT_EQ(sent(), "A\n\r");
    EXPECT_EQ(cell(1, 1).ch, 'A');
    EXPECT_EQ(cursor_row(), 2);
}

TEST_F(OutputTest, AfterCarrierLossOnlyTheLocalScreenGetsText) {
    remote_call();
    set_carrier(false);
    EXPECT_EQ(term_printf("Hello %d", 42), 8);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_text(1, 1, 8), "Hello 42");
}

TEST_F(OutputTest, LocalModeSendsNothingButColoursTheScreen) {
    local_call();
    term_set_color(14, 1);
    term_printf("x\n");
    term_goto_xy(20, 10);
    term_clear_screen();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(local_fg, 14);
    EXPECT_EQ(local_bg, 1);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 1);
}

TEST_F(OutputTest, WithoutAnsiColourAndPositionDoNothingAndClearIsAFormFeed) {
    remote_call();
    call_context.ansi_enabled = 0;
    term_puts("abc");
    sent();
    term_set_color(14, 1);
    term_goto_xy(20, 10);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(local_fg, 7);
    EXPECT_EQ(local_bg, 0);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 4);

    term_clear_screen();
    EXPECT_EQ(sent(), "\x0c");
    EXPECT_EQ(row_text(1), std::string(80, ' '));
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 1);
}

TEST_F(OutputTest, ColourPositionAndClearWithAnsi) {
    remote_call();
    term_set_color(15, 12);
    EXPECT_EQ(sent(), "\x1b[0;5;1;37;41m");
    EXPECT_EQ(local_fg, 15);
    EXPECT_EQ(local_bg, 12);

    term_goto_xy(20, 10);
    EXPECT_EQ(sent(), "\x1b[10;20H");
    EXPECT_EQ(cursor_row(), 10);
    EXPECT_EQ(cursor_column(), 20);

    // The colour sequence is not held back by carrier loss, text is.
    set_carrier(false);
    term_set_color(7, 0);
    term_puts("x");
    EXPECT_EQ(sent(), "\x1b[0;37;40m");
}

TEST_F(OutputTest, ClearScreenClearsTheWindowAndRedrawsTheBar) {
    remote_call();
    std::strcpy(call_context.user_name, "JOHN SMITH");
    fill_screen('#', 0x1E);
    term_goto_xy(30, 12);
    sent();
    term_clear_screen();
    EXPECT_EQ(sent(), "\x1b[2J");
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(row_text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(cell(23, 80), (Cell{' ', 0x07}));
    EXPECT_EQ(row_text(24, 2, 11), "JOHN SMITH");
    EXPECT_EQ(cell(25, 80).attr, 0x70);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 1);
}

TEST_F(OutputTest, PrintfCutsLongTextAtTheBufferAndReportsItsLength) {
    remote_call();
    const std::string text(2000, 'z');
    EXPECT_EQ(term_printf("%s", text.c_str()), 2000);
    EXPECT_EQ(sent(), std::string(term_printf_buffer_size - 1, 'z'));
}

TEST_F(OutputTest, PrintfOfOneCharacterShowsWhatTheFormatterWould) {
    struct Case {
        int ch;
        const char* line;
    };
    // A NUL ends the formatted text; a value past a byte is cut to it.
    constexpr Case cases[] = {{'A', "A"}, {'\n', "\n\r"}, {0, ""}, {0x141, "A"}, {0xFF, "\xff"}};
    for (const Case& c : cases) {
        remote_call();
        EXPECT_EQ(term_printf("%c", c.ch), 1) << c.ch;
        EXPECT_EQ(sent(), c.line) << c.ch;
    }
    remote_call();
    EXPECT_EQ(term_printf("%c%c", 'x', 'y'), 2);
    EXPECT_EQ(sent(), "xy");
}

TEST_F(OutputTest, PrintfWithoutABufferPrintsNothing) {
    remote_call();
    fail_nothrow_new = true;
    const int count = term_printf("Hello %s", "there");
    fail_nothrow_new = false;
    EXPECT_EQ(count, 11);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(cell(1, 1).ch, ' ');
}

}  // namespace
}  // namespace terminal_test
