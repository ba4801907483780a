#include "tests/support/screen_checks.h"

#include <gtest/gtest.h>

namespace test {

int pc_foreground(const ScreenCell& c) {
    int ansi = c.fg < 0 ? 7 : c.fg;
    if (c.bold && ansi < 8) ansi += 8;
    return pc_colour_of_ansi[ansi & 7] | (ansi & 8);
}

int pc_background(const ScreenCell& c) { return c.bg < 0 ? 0 : pc_colour_of_ansi[c.bg & 7]; }

namespace {

template <typename Screen>
void same_window(const Screen& caller, const PtyScreen& sysop) {
    for (int r = 0; r < 23; ++r) {
        ASSERT_EQ(caller.row_text(r), sysop.row_text(r)) << "row " << r + 1;
        for (int c = 0; c < 80; ++c) {
            const ScreenCell a = caller.cell(r, c), b = sysop.cell(r, c);
            if (a.text.empty() || a.text == " ") continue;
            ASSERT_EQ(pc_foreground(a), pc_foreground(b)) << "row " << r + 1 << " column " << c + 1;
        }
    }
    EXPECT_EQ(caller.cursor().row, sysop.cursor().row);
    EXPECT_EQ(caller.cursor().col, sysop.cursor().col);
}

}  // namespace

void expect_same_window(const CallerLine& caller, const PtyScreen& sysop) { same_window(caller, sysop); }
void expect_same_window(const PtyScreen& caller, const PtyScreen& sysop) { same_window(caller, sysop); }

}  // namespace test
