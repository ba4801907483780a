// What the sysop sees is what the caller sees: scripted output of the
// door's whole repertoire goes out through the UART, is rendered by an
// independent terminal emulator, and must equal the local window, rows
// 1-23, in characters and colours.
#include <vterm.h>

#include <random>
#include <string>

#include "tests/support/screen_checks.h"
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

// The caller's terminal: 80 x 24, as most callers have, and homing the
// cursor on ESC [2J as BBS terminals (and a PC's ANSI driver) do, where a
// VT100 leaves it in place.
class CallerScreen {
public:
    CallerScreen() : vt_(vterm_new(24, 80)) {
        vterm_set_utf8(vt_, 0);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~CallerScreen() { vterm_free(vt_); }
    CallerScreen(const CallerScreen&) = delete;
    CallerScreen& operator=(const CallerScreen&) = delete;

    void feed(const std::string& bytes) {
        for (const char c : bytes) {
            vterm_input_write(vt_, &c, 1);
            last_ = (last_.size() >= 4 ? last_.substr(1) : last_) + c;
            if (last_ == "\x1b[2J") vterm_input_write(vt_, "\x1b[H", 3);
        }
    }

    // A cell as a PC character and attribute.
    Cell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        int fg = 7;
        if (VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) {
            fg = test::pc_colour_of_ansi[c.fg.indexed.idx & 7] | ((c.fg.indexed.idx & 8) != 0 ? 8 : 0);
        }
        if (c.attrs.bold) fg |= 8;
        int bg = 0;
        if (VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) bg = test::pc_colour_of_ansi[c.bg.indexed.idx & 7];
        if (c.attrs.blink) bg |= 8;
        const uint8_t ch = c.chars[0] == 0 ? ' ' : static_cast<uint8_t>(c.chars[0]);
        return {ch, static_cast<uint8_t>(bg << 4 | fg)};
    }
    void cursor(int& row, int& column) const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        row = pos.row + 1;
        column = pos.col + 1;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    std::string last_;  // the last four bytes fed
};

// A blank shows only its background; anything else its whole attribute.
bool looks_alike(const Cell& local, const Cell& caller) {
    if (local.ch != caller.ch) return false;
    if (local.ch == ' ') return ((local.attr >> 4) & 7) == ((caller.attr >> 4) & 7);
    return local.attr == caller.attr;
}

class MirrorTest : public TerminalTest {
protected:
    // One step of door output, chosen at random among what the door sends.
    // Text stops short of column 80 and line feeds above row 23, where a PC
    // console (wrap at once, window of 23 rows) and a VT terminal (deferred
    // wrap, 24 rows) part ways; erasing is done on a black background,
    // where the interpreter's blanks (always 07h) match the caller's.
    std::string step(std::mt19937& rng) {
        auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        const int row = cursor_row();
        const int column = cursor_column();
        switch (pick(0, 9)) {
        case 0:
        case 1: {
            if (column >= 80) return "";
            const int length = pick(1, std::min(30, 80 - column));
            std::string text;
            for (int i = 0; i < length; ++i) text += static_cast<char>(pick(0, 5) == 0 ? ' ' : pick(0x21, 0x7E));
            term_puts(text.c_str());
            return "text " + text;
        }
        case 2: {
            const int fg = pick(0, 15), bg = pick(0, 15);
            term_set_color(fg, bg);
            return "colour " + std::to_string(fg) + "," + std::to_string(bg);
        }
        case 3: {
            const int fg = pick(0, 15), bg = pick(0, 1) * 8;
            term_set_color(fg, bg);
            if (pick(0, 3) == 0) {
                term_clear_screen();
                return "clear in " + std::to_string(fg) + "," + std::to_string(bg);
            }
            term_puts("\x1b[K");
            return "erase to end of line in " + std::to_string(fg) + "," + std::to_string(bg);
        }
        case 4:
        case 5: {
            const int x = pick(1, 80), y = pick(1, 23);
            term_goto_xy(x, y);
            return "goto " + std::to_string(x) + "," + std::to_string(y);
        }
        case 6:
            if (column == 1) return "";
            if (pick(0, 1) == 0) {
                term_putc('\b');
                return "backspace";
            }
            term_printf("\b \b");
            return "rub out";
        case 7:
            if (row >= 23) return "";
            term_putc('\n');
            return "line feed";
        case 8:
            term_putc('\r');
            return "carriage return";
        default: {
            const int n = pick(0, 99);
            if (column + std::snprintf(nullptr, 0, "Message %d of %d", n, 7) > 80) return "";
            term_printf("Message %d of %d", n, 7);
            return "printf";
        }
        }
    }
};

TEST_F(MirrorTest, CallerScreenEqualsTheLocalWindow) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        remote_call();
        CallerScreen caller;
        term_set_color(7, 0);
        term_clear_screen();
        std::mt19937 rng(seed);
        std::string script;
        for (int i = 0; i < 400; ++i) {
            const std::string done = step(rng);
            if (!done.empty()) script += done + "\n";
            caller.feed(sent());
        }
        int mismatches = 0;
        for (int row = 1; row <= 23 && mismatches < 3; ++row)
            for (int column = 1; column <= 80 && mismatches < 3; ++column) {
                const Cell local = cell(row, column);
                const Cell remote = caller.cell(row, column);
                if (looks_alike(local, remote)) continue;
                ++mismatches;
                ADD_FAILURE() << "at " << row << "," << column << ": local '" << local.ch << "' "
                              << std::hex << int(local.attr) << ", caller '" << remote.ch << "' "
                              << int(remote.attr) << std::dec;
            }
        int row = 0, column = 0;
        caller.cursor(row, column);
        EXPECT_EQ(row, cursor_row());
        EXPECT_EQ(column, cursor_column());
        if (mismatches > 0 || row != cursor_row() || column != cursor_column()) {
            ADD_FAILURE() << "script:\n" << script;
            break;
        }
        com_close();
    }
}

}  // namespace
}  // namespace terminal_test
