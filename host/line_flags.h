// A caller line's flags: LINE is BASE[,FLAG]..., where BASE is one of the
// line forms (stdio, fd:N, tcp:HOST:PORT, unix:PATH, a path) and each FLAG
// changes how the door's bytes are spoken on it. The first comma ends the
// base, so a path that contains a comma cannot be named as a line.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct SplitLine {
    std::string base;    // the line form, without its flags
    bool telnet = false; // ,telnet: telnet is spoken with the caller
    bool utf8 = false;   // ,utf8: the caller's terminal speaks UTF-8
};

// Splits `text` into `split`; false with a message for the user in `error`
// (an empty base, an empty, unknown or repeated flag).
bool split_line_flags(std::string_view text, SplitLine& split, std::string& error);

}  // namespace host
