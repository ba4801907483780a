// Comparing screens read back through libvterm: the PC colour of a cell, and
// the caller's window against the sysop's.
#pragma once

#include <array>

#include "tests/support/caller_line.h"
#include "tests/support/pty_screen.h"

namespace test {

// The PC colour number of an ANSI colour digit: terminals number colours
// red-green-blue where the PC has blue-green-red.
inline constexpr std::array<int, 8> pc_colour_of_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC colour number of a cell's foreground (0-15: a terminal may show a
// bright colour as bold) and background (0-7).
int pc_foreground(const ScreenCell& c);
int pc_background(const ScreenCell& c);

// The caller's window, rows 1-23, is the sysop's rows 1-23: every glyph, the
// colour of every one that is not blank, and the cursor. Compares the
// screens as they are: settle them first.
void expect_same_window(const CallerLine& caller, const PtyScreen& sysop);
// The same for a caller's terminal on a pty (a real client running in it).
void expect_same_window(const PtyScreen& caller, const PtyScreen& sysop);

}  // namespace test
