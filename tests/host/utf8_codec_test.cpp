// A caller's UTF-8 terminal: code page 437 out as glyphs, UTF-8 in as code
// page 437, controls and escape sequences untouched both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/utf8_codec.h"

namespace {

// The 128 codes from 80h to FFh in order, the half of the code page that has no ASCII meaning. The
// counter is an int so that it can pass FFh and end the loop.
std::string high_half() {
    std::string all;
    for (int b = 0x80; b <= 0xFF; ++b) all += static_cast<char>(b);
    return all;
}

// Each piece written (or read) in turn through one codec.
std::string out_in_pieces(const std::vector<std::string>& pieces) {
    // One codec for all the pieces, so a sequence cut between two of them is carried over. Each
    // call starts with a new one, which keeps the test rows independent.
    host::Utf8Codec codec;
    std::string out;
    for (const std::string& p : pieces) out += codec.to_peer(p);
    return out;
}
// The opposite direction: a character cut between two reads is completed by the next piece, as the
// codec keeps the bytes it has so far.
std::string in_in_pieces(const std::vector<std::string>& pieces) {
    host::Utf8Codec codec;
    std::string out;
    for (const std::string& p : pieces) out += codec.from_peer(p);
    return out;
}

TEST(Utf8Codec, CodePage437GraphicsGoOutAsTheirGlyphs) {
    // The expected strings are UTF-8, so one code page byte grows to two or three: FFh becomes C2h
    // A0h and CDh becomes E2h 95h 90h.
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"double rule", "\xCD\xCD", "══"},
        {"box corners and lines", "\xDA\xC4\xBF\xB3\xC0\xD9", "┌─┐│└┘"},
        {"the help box top", "\xDA\xC4", "┌─"},
        {"shades and blocks", "\xB0\xB1\xB2\xDB\xDC\xDF", "░▒▓█▄▀"},
        {"accented letters", "caf\x82 \x81\x84\xA4", "café üäñ"},
        {"the start-up's bullet", "\xFE ERROR", "■ ERROR"},
        {"Greek and maths", "\xE0\xE1\xE3\xF1\xF8\xFB", "αßπ±°√"},
        {"FFh is a no-break space", "\xFF", "\u00A0"},
        {"ASCII stays", "Hello, World! ~", "Hello, World! ~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(out_in_pieces({c.in}), c.out);
    }
}

TEST(Utf8Codec, ControlCodesKeepTheirMeaning) {
    std::string controls;
    for (int b = 0; b < 0x20; ++b) {
        // These two do not pass as they are or stand alone: a form feed goes out as a clear with a
        // home, and ESC would make the codec read the bytes after it as a sequence.
        if (b != 0x0C && b != 0x1B) controls += static_cast<char>(b);
    }
    controls += '\x7F';
    EXPECT_EQ(out_in_pieces({controls}), controls) << "not the glyphs the sysop's screen shows for them";
    EXPECT_EQ(in_in_pieces({controls}), controls);
}

TEST(Utf8Codec, ClearsHomeTheCursorAndOtherSequencesPassUntouched) {
    // Exactly ESC [ 2 J gains ESC [ H after it, however it is split over writes; with other
    // parameters it is left alone. A code page byte ends a sequence, so the 2J after it is plain
    // text and homes nothing, while a second ESC starts a new sequence. "\x0c" "b" is split
    // because b would be read as a hex digit.
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::string out;
    } cases[] = {
        {"a clear", {"\x1b[2J"}, "\x1b[2J\x1b[H"},
        {"a clear between text", {"a\x1b[2Jb"}, "a\x1b[2J\x1b[Hb"},
        {"a form feed", {"a\x0c" "b"}, "a\x1b[2J\x1b[Hb"},
        {"colours", {"\x1b[0;1;33;44m\xCD"}, "\x1b[0;1;33;44m═"},
        {"cursor moves", {"\x1b[10;5H\x1b[K\x1b[J\x1b[1J"}, "\x1b[10;5H\x1b[K\x1b[J\x1b[1J"},
        {"a clear with other parameters is not a full clear", {"\x1b[0;2J\x1b[?2J"}, "\x1b[0;2J\x1b[?2J"},
        {"a RIP query and a two-byte escape", {"\x1b[!\x1b" "7\x1b" "8"}, "\x1b[!\x1b" "7\x1b" "8"},
        {"a code page byte breaks a sequence off", {"\x1b[\xCD", "2J"}, "\x1b[═2J"},
        {"a code page byte after ESC", {"\x1b\xCD"}, "\x1b═"},
        {"ESC ESC [ 2 J", {"\x1b\x1b[2J"}, "\x1b\x1b[2J\x1b[H"},
        {"a clear split after ESC", {"\x1b", "[2J"}, "\x1b[2J\x1b[H"},
        {"a clear split after [", {"\x1b[", "2J"}, "\x1b[2J\x1b[H"},
        {"a clear split before J", {"\x1b[2", "J\xCD"}, "\x1b[2J\x1b[H═"},
        {"a clear byte by byte", {"\x1b", "[", "2", "J"}, "\x1b[2J\x1b[H"},
        {"digits after a finished sequence are text", {"\x1b[m", "2J"}, "\x1b[m2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(out_in_pieces(c.pieces), c.out);
    }
}

TEST(Utf8Codec, TypedCharactersArriveAsCodePage437OrNotAtAll) {
    // Whatever has no code page byte is dropped without a substitute, and so are malformed forms:
    // an overlong NUL must not arrive as a NUL. When a character is cut short only its own bytes
    // are lost. C3h before a gives just a, and in E2h C3h A9h the C3h starts a new character, so é
    // still arrives.
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::string out;
    } cases[] = {
        {"é", {"é"}, "\x82"},
        {"a word", {"Grüße"}, "Gr\x81\xE1" "e"},
        {"a double rule", {"═"}, "\xCD"},
        {"a no-break space", {"\u00A0"}, "\xFF"},
        {"ASCII and a cursor key", {"abc\x1b[A\r"}, "abc\x1b[A\r"},
        {"no glyph: the euro sign", {"a€b"}, "ab"},
        {"no glyph: an emoji", {"a\U0001F600b"}, "ab"},
        {"a glyph of a control code would be a key", {"a☺♥b"}, "ab"},
        {"the glyph of 7Fh would be a delete", {"⌂"}, ""},
        {"a stray continuation byte", {"a\x80\xBF" "b"}, "ab"},
        {"overlong NUL", {"\xC0\x80" "a"}, "a"},
        {"overlong slash", {"\xE0\x80\xAF" "a"}, "a"},
        {"overlong é", {"\xE0\x83\xA9"}, ""},
        {"a surrogate", {"\xED\xA0\x80" "a"}, "a"},
        {"beyond U+10FFFF", {"\xF4\x90\x80\x80" "a"}, "a"},
        {"F5h-FFh", {"\xF5\xFE\xFF" "a"}, "a"},
        {"cut short by ASCII", {"\xC3" "a\xE2\x95" "b"}, "ab"},
        {"cut short by a new character", {"\xE2\xC3\xA9"}, "\x82"},
        {"cut short by ESC", {"\xC3\x1b[B"}, "\x1b[B"},
        {"é split across reads", {"\xC3", "\xA9"}, "\x82"},
        {"═ split across three reads", {"\xE2", "\x95", "\x90"}, "\xCD"},
        {"an emoji split, then é", {"\xF0\x9F", "\x98\x80\xC3", "\xA9"}, "\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(in_in_pieces(c.pieces), c.out);
    }
}

TEST(Utf8Codec, EveryHighCodeRoundTrips) {
    const std::string all = high_half();
    host::Utf8Codec out;
    const std::string glyphs = out.to_peer(all);
    for (const char c : glyphs) {
        // The cast matters where char is signed, since every byte of these glyphs would then
        // compare as negative.
        ASSERT_GE(static_cast<uint8_t>(c), 0x80) << "no high code goes out as ASCII or a control";
    }
    EXPECT_EQ(in_in_pieces({glyphs}), all);
    std::vector<std::string> bytes;
    // Repeats the same input in one-byte reads, so each glyph is split at every place it can be.
    for (const char c : glyphs) bytes.emplace_back(1, c);
    EXPECT_EQ(in_in_pieces(bytes), all) << "read byte by byte";
    // One code at a time, so a code that two glyphs share would show.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string code(1, static_cast<char>(b));
        // Both directions use new codecs here, so a mismatch belongs to this code alone and not to
        // state left by the one before. The failing code is printed in hex.
        EXPECT_EQ(in_in_pieces({out_in_pieces({code})}), code) << std::hex << b;
    }
}

}  // namespace
