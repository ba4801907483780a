// Reading a libvterm screen back: row text as UTF-8, and cells with their
// colours and attributes. Shared by the sysop's and the caller's screens.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>

#include "tests/support/pty_screen.h"

namespace test {

void append_utf8(std::string& out, uint32_t c);
// The row's characters, trailing blanks dropped.
std::string vterm_row_text(VTermScreen* screen, int row, int cols);
ScreenCell vterm_cell(VTermScreen* screen, int row, int col);

}  // namespace test
