// A caller whose terminal speaks UTF-8 (a VT or xterm-style terminal): the
// door's code page 437 bytes go out as their glyphs, the same the sysop's
// screen shows, and what the caller types comes in as code page 437. Unlike
// the sysop's screen, control codes keep their meaning here: they are the
// caller's terminal's commands, as on a BBS terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

class Utf8Codec {
public:
    // The door's bytes for the caller's terminal, in any pieces: 80h-FFh as
    // UTF-8, controls and escape sequences as they are; a clear (ESC[2J)
    // also homes the cursor, as a BBS terminal's does, and a form feed is a
    // clear and home.
    std::string to_peer(std::string_view cp437);
    // The same, appended to `out`.
    void to_peer(std::string_view cp437, std::string& out);
    // What the caller typed, in any pieces: ASCII and escape sequences as
    // they are; a character with a glyph in 80h-FFh as that code; any other
    // character and every malformed sequence as nothing.
    std::string from_peer(std::string_view utf8);

private:
    void output(std::string& out, uint8_t byte);

    enum class Out : uint8_t { text, escape, csi };
    Out out_state_ = Out::text;
    std::string csi_parameters_;

    char32_t in_char_ = 0;
    int in_needed_ = 0;          // continuation bytes still to come
    char32_t in_minimum_ = 0;    // below it the sequence is overlong
};

}  // namespace host
