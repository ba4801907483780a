#include "pc/format.h"

#include <cstdio>

namespace pc {

bool vformat(std::string& out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    out.clear();
    if (length < 0) return false;
    out.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(length));
    return true;
}

}  // namespace pc
