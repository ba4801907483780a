#include "host/text_console.h"

#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"

namespace host {

void TextConsole::write(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() * 2);
    for (const char ch : cp437) {
        const auto code = static_cast<uint8_t>(ch);
        // The console's controls act; every other code shows its glyph.
        if (code == 0x07 || code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0D) {
            out += ch;
        } else {
            append_cp437_utf8(out, code);
        }
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(out_fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal is gone; nobody is left to read it
        done += static_cast<std::size_t>(n);
    }
}

bool TextConsole::read_line(std::string& line) {
    std::string raw;
    bool got_any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(in_fd_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got_any = true;
        if (c == '\n') break;
        raw += c;
    }
    if (!got_any) return false;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    line = cp437_from_utf8(raw);
    return true;
}

}  // namespace host
