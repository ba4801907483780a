// The local ANSI interpreter, case by case, on a screen filled with a known
// pattern so that every cell it should not touch can be checked.
#include <functional>
#include <string>
#include <vector>

#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

constexpr uint8_t pattern_attr = 0x1E;
constexpr uint8_t bar_pattern_attr = 0x4F;

Cell pattern(int row, int column) {
    if (row > 23) return {'*', bar_pattern_attr};
    return {static_cast<uint8_t>('a' + (row * 7 + column) % 26), pattern_attr};
}

void paint_pattern() {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const Cell c = pattern(row, column);
            con_put_cell(row, column, c.ch, c.attr);
        }
}

// The cells that differ from the pattern, as "row,column=char/attr" items.
std::string changes() {
    std::string out;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const Cell c = cell(row, column);
            if (c == pattern(row, column)) continue;
            char item[40];
            std::snprintf(item, sizeof item, "%d,%d=%02X/%02X ", row, column, c.ch, c.attr);
            out += item;
        }
    return out;
}

// What a case expects of the cells.
using Check = std::function<void()>;

void expect_blank(int row, int first, int last) {
    for (int column = first; column <= last; ++column)
        EXPECT_EQ(cell(row, column), (Cell{' ', 0x07})) << row << "," << column;
}

void expect_pattern(int row, int first, int last) {
    for (int column = first; column <= last; ++column)
        EXPECT_EQ(cell(row, column), pattern(row, column)) << row << "," << column;
}

void expect_window_cleared() {
    for (int row = 1; row <= 23; ++row) expect_blank(row, 1, 80);
    expect_pattern(24, 1, 80);
    expect_pattern(25, 1, 80);
}

struct Case {
    const char* name;
    int row, column;                 // cursor before
    std::vector<std::string> input;  // each piece in its own call
    int want_row, want_column;
    Check check;                     // empty: no cell changed
};

std::string digits(int count, char digit) { return std::string(static_cast<std::size_t>(count), digit); }

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Relative moves, clamped to the window on all four sides.
        {"up", 5, 10, {"\x1b[A"}, 4, 10, {}},
        {"up on row 1 stays", 1, 10, {"\x1b[A"}, 1, 10, {}},
        {"up by 3", 10, 10, {"\x1b[3A"}, 7, 10, {}},
        {"up past row 1 stops there", 3, 10, {"\x1b[5A"}, 1, 10, {}},
        {"down", 5, 10, {"\x1b[B"}, 6, 10, {}},
        {"down on row 23 stays", 23, 5, {"\x1b[B"}, 23, 5, {}},
        {"down by 10 stops at row 23", 20, 5, {"\x1b[10B"}, 23, 5, {}},
        {"right", 5, 10, {"\x1b[C"}, 5, 11, {}},
        {"right at column 80 stays", 5, 80, {"\x1b[C"}, 5, 80, {}},
        {"right by 7", 5, 10, {"\x1b[7C"}, 5, 17, {}},
        {"right by 100 stops at column 80", 5, 10, {"\x1b[100C"}, 5, 80, {}},
        {"left", 5, 10, {"\x1b[D"}, 5, 9, {}},
        {"left at column 1 stays", 5, 1, {"\x1b[D"}, 5, 1, {}},
        {"left by 4", 5, 10, {"\x1b[4D"}, 5, 6, {}},
        {"left past column 1 stops there", 5, 3, {"\x1b[5D"}, 5, 1, {}},
        // Absolute positions.
        {"row and column", 3, 3, {"\x1b[10;20H"}, 10, 20, {}},
        {"with f", 3, 3, {"\x1b[12;40f"}, 12, 40, {}},
        {"clamped to 23, 80", 3, 3, {"\x1b[30;90H"}, 23, 80, {}},
        {"row only goes to column 1", 3, 3, {"\x1b[5H"}, 5, 1, {}},
        {"row and empty column does not move", 3, 3, {"\x1b[5;H"}, 3, 3, {}},
        {"home", 7, 7, {"\x1b[H"}, 1, 1, {}},
        {"home with f", 7, 7, {"\x1b[f"}, 1, 1, {}},
        {"zeros stop at row 1, column 1", 7, 7, {"\x1b[0;0H"}, 1, 1, {}},
        {"parameter of 16 bits wraps", 7, 7, {"\x1b[65541;3H"}, 5, 3, {}},  // 65541 mod 65536
        // Clearing.
        {"2J clears rows 1-23", 10, 10, {"\x1b[2J"}, 1, 1, expect_window_cleared},
        {"form feed clears rows 1-23", 10, 10, {"\x0c"}, 1, 1, expect_window_cleared},
        {"clearing in colour blanks in 07h", 10, 10, {"\x1b[5;31;46m\x1b[2J"}, 1, 1, expect_window_cleared},
        {"form feed in colour blanks in 07h", 10, 10, {"\x1b[5;31;46m\x0c"}, 1, 1, expect_window_cleared},
        {"J does nothing", 10, 10, {"\x1b[J"}, 10, 10, {}},
        {"3J does nothing", 10, 10, {"\x1b[3J"}, 10, 10, {}},
        {"0J does nothing", 10, 10, {"\x1b[0J"}, 10, 10, {}},
        {"K erases to the end of the row", 4, 10, {"\x1b[K"}, 4, 10,
         [] {
             expect_pattern(4, 1, 9);
             expect_blank(4, 10, 80);
             expect_pattern(5, 1, 80);
             expect_pattern(3, 1, 80);
         }},
        {"K blanks in 07h whatever the colour", 4, 10, {"\x1b[1;33;44m\x1b[K"}, 4, 10,
         [] { expect_blank(4, 10, 80); }},
        {"K with a parameter is dropped", 4, 10, {"\x1b[1K"}, 4, 10, {}},
        // Saved position.
        {"s and u", 6, 7, {"\x1b[s", "abc", "\x1b[10;10H", "\x1b[u"}, 6, 7,
         [] {
             EXPECT_EQ(cell(6, 7), (Cell{'a', 0x07}));
             EXPECT_EQ(cell(6, 9), (Cell{'c', 0x07}));
         }},
        {"6n returns to the saved place", 6, 7, {"\x1b[s\x1b[10;10H\x1b[6n"}, 6, 7, {}},
        {"5n does nothing", 6, 7, {"\x1b[s\x1b[10;10H\x1b[5n"}, 10, 10, {}},
        {"u before any s goes to 1,1", 6, 7, {"\x1b[u"}, 1, 1, {}},
        // ESC not followed by "[".
        {"ESC x draws both", 2, 2, {"\x1bx"}, 2, 4,
         [] {
             EXPECT_EQ(cell(2, 2), (Cell{0x1B, 0x07}));
             EXPECT_EQ(cell(2, 3), (Cell{'x', 0x07}));
             expect_pattern(2, 4, 80);
         }},
        {"ESC ESC draws the first and starts over", 2, 2, {"\x1b\x1b[H"}, 1, 1,
         [] {
             EXPECT_EQ(cell(2, 2), (Cell{0x1B, 0x07}));
             expect_pattern(2, 3, 80);
         }},
        {"ESC [ unknown final is dropped", 2, 2, {"\x1b[x"}, 2, 2, {}},
        // Control characters.
        {"tab from column 1", 1, 1, {"\t"}, 1, 9, [] { expect_blank(1, 1, 8); expect_pattern(1, 9, 80); }},
        {"tab from column 8", 1, 8, {"\t"}, 1, 9, [] { expect_pattern(1, 1, 7); expect_blank(1, 8, 8); }},
        {"tab from column 9", 1, 9, {"\t"}, 1, 17, [] { expect_blank(1, 9, 16); expect_pattern(1, 17, 80); }},
        {"tab from column 79 wraps", 1, 79, {"\t"}, 2, 1, [] { expect_blank(1, 79, 80); expect_pattern(2, 1, 80); }},
        {"line feed returns to column 1", 5, 10, {"\n"}, 6, 1, {}},
        {"line feed on row 23 scrolls the window", 23, 10, {"\n"}, 23, 1,
         [] {
             for (int row = 1; row <= 22; ++row)
                 for (int column = 1; column <= 80; column += 13)
                     EXPECT_EQ(cell(row, column), pattern(row + 1, column)) << row << "," << column;
             expect_blank(23, 1, 80);
             expect_pattern(24, 1, 80);
             expect_pattern(25, 1, 80);
         }},
        {"scrolling in colour blanks row 23 in 07h", 23, 10, {"\x1b[1;37;41m\n"}, 23, 1,
         [] { expect_blank(23, 1, 80); }},
        {"carriage return", 5, 10, {"\r"}, 5, 1, {}},
        {"backspace", 5, 5, {"\b"}, 5, 4, {}},
        {"delete moves like backspace", 5, 5, {"\x7f"}, 5, 4, {}},
        {"backspace at column 1 goes to the row above", 5, 1, {"\b"}, 4, 80, {}},
        {"backspace at 1,1 stays", 1, 1, {"\b"}, 1, 1, {}},
        // Sequences over several calls, and the length limit.
        {"ESC, then [2J later", 10, 10, {"\x1b", "[2J"}, 1, 1, expect_window_cleared},
        {"a position in three pieces", 3, 3, {"\x1b[", "1", "2;4", "0H"}, 12, 40, {}},
        {"254 parameter characters still work", 10, 10, {"\x1b[" + digits(253, '0') + "5H"}, 5, 1, {}},
        {"255 digits abandon the sequence", 5, 5, {"\x1b[" + digits(255, '1') + "X"}, 5, 6,
         [] {
             EXPECT_EQ(cell(5, 5), (Cell{'X', 0x07}));
             expect_pattern(5, 6, 80);
             expect_pattern(6, 1, 80);
         }},
        {"text in the current colour", 8, 8, {"\x1b[1;33;44mHi"}, 8, 10,
         [] {
             EXPECT_EQ(cell(8, 8), (Cell{'H', 0x1E}));
             EXPECT_EQ(cell(8, 9), (Cell{'i', 0x1E}));
         }},
    };
    return table;
}

class LocalAnsiTest : public TerminalTest {};

TEST_F(LocalAnsiTest, Cases) {
    local_call();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        local_ansi_reset();
        local_ansi_puts("\x1b[0m");
        paint_pattern();
        con_cursor_move(c.row, c.column);
        for (const std::string& piece : c.input) local_ansi_puts(piece.c_str());
        EXPECT_EQ(cursor_row(), c.want_row);
        EXPECT_EQ(cursor_column(), c.want_column);
        if (c.check) {
            c.check();
        } else {
            EXPECT_EQ(changes(), "");
        }
    }
}

TEST_F(LocalAnsiTest, BellGoesToStandardOutput) {
    local_call();
    paint_pattern();
    con_cursor_move(3, 3);
    console.output.clear();
    local_ansi_putc(0x07);
    EXPECT_EQ(console.output, "\a");
    EXPECT_EQ(changes(), "");
    EXPECT_EQ(cursor_column(), 3);
}

TEST_F(LocalAnsiTest, CursorBelowTheWindowScrollsAndRedrawsTheBar) {
    local_call();
    std::strcpy(call_context.user_name, "JOHN SMITH");
    paint_pattern();
    con_cursor_move(25, 40);
    local_ansi_putc('Z');
    EXPECT_EQ(cell(23, 1), (Cell{'Z', 0x07}));
    expect_blank(23, 2, 80);
    EXPECT_EQ(cell(22, 5), pattern(23, 5));
    EXPECT_EQ(row_text(24, 2, 11), "JOHN SMITH");
    EXPECT_EQ(cell(25, 80), (Cell{' ', 0x70}));
    EXPECT_EQ(cursor_row(), 23);
    EXPECT_EQ(cursor_column(), 2);
}

struct SgrCase {
    const char* input;
    int fg, bg;
};

TEST_F(LocalAnsiTest, ColourSequences) {
    local_call();
    constexpr SgrCase sgr_cases[] = {
        {"\x1b[0;1;33;40m", 14, 0},
        {"\x1b[0;5;1;37;41m", 15, 12},
        {"\x1b[1;31m\x1b[32m", 10, 0},
        {"\x1b[1;31m\x1b[32m\x1b[0m", 7, 0},
        {"\x1b[1;31m\x1b[m", 12, 0},          // no parameter: dropped
        {"\x1b[1;;32m", 2, 0},                // the empty parameter resets
        {"\x1b[44m\x1b[4;7;22m", 7, 1},       // unknown attributes ignored
        {"\x1b[35;47;5m", 5, 15},
        {"\x1b[1;3", 7, 0},                   // not finished yet
    };
    for (const auto& c : sgr_cases) {
        SCOPED_TRACE(c.input + 1);
        local_ansi_reset();
        local_ansi_puts("\x1b[0m");
        local_ansi_puts(c.input);
        EXPECT_EQ(local_fg, c.fg);
        EXPECT_EQ(local_bg, c.bg);
    }
    local_ansi_puts("3m");  // the last case's sequence, completed
    EXPECT_EQ(local_fg, 14);
}

TEST(AttrFromSgr, Parameters) {
    struct {
        int attr, parameter, result;
    } table[] = {
        {0xFF, 0, 0x07},  {0x00, 1, 0x08},  {0x00, 5, 0x80},  {0xFF, 30, 0xF8}, {0x00, 31, 0x04},
        {0x00, 33, 0x06}, {0x00, 34, 0x01}, {0x00, 37, 0x07}, {0xFF, 40, 0x8F}, {0x00, 41, 0x40},
        {0x00, 44, 0x10}, {0x00, 47, 0x70}, {0x3C, 4, 0x3C},  {0x3C, 38, 0x3C}, {0x3C, 48, 0x3C},
        {0x3C, 7, 0x3C},
    };
    for (const auto& c : table) EXPECT_EQ(attr_from_sgr(c.attr, c.parameter), c.result) << c.attr << " " << c.parameter;
}

}  // namespace
}  // namespace terminal_test
