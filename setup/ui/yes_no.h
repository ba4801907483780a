// A small boxed question that takes only Y or N.
#pragma once

#include <string_view>

// Returns 'Y' or 'N'; the screen under the box is put back.
char scr_yes_no(std::string_view question, int fg, int bg);
