// printf-style formatting into a string of whatever length it needs.
#pragma once

#include <cstdarg>
#include <string>

namespace pc {

// False (and `out` empty) when the format cannot be formatted.
bool vformat(std::string& out, const char* format, va_list args);

}  // namespace pc
