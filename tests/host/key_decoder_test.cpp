#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_decoder.h"

namespace {

using host::decode_key;
using host::decode_keys;
using host::DecodedKey;
using host::KeyStatus;

struct KeyCase {
    const char* what;
    std::string bytes;
    uint16_t code;
};

// One keystroke as terminals send it, and the BIOS key code it is.
const KeyCase key_cases[] = {
    {"a", "a", 0x1E61},
    {"A", "A", 0x1E41},
    {"1", "1", 0x0231},
    {"!", "!", 0x0221},
    {"space", " ", 0x3920},
    {"slash", "/", 0x352F},
    {"tilde", "~", 0x297E},
    {"Enter", "\r", 0x1C0D},
    {"Ctrl-Enter (LF)", "\n", 0x1C0A},
    {"Tab", "\t", 0x0F09},
    {"Backspace as DEL", "\x7F", 0x0E08},
    {"Backspace as ^H", "\x08", 0x0E08},
    {"Ctrl-A", "\x01", 0x1E01},
    {"Ctrl-C", "\x03", 0x2E03},
    {"Ctrl-Z", "\x1A", 0x2C1A},
    {"Ctrl-@", std::string(1, '\0'), 0x0300},
    {"Ctrl-\\", "\x1C", 0x2B1C},
    {"F1 SS3", "\x1BOP", 0x3B00},
    {"F2 SS3", "\x1BOQ", 0x3C00},
    {"F3 SS3", "\x1BOR", 0x3D00},
    {"F4 SS3", "\x1BOS", 0x3E00},
    {"F5 xterm", "\x1B[15~", 0x3F00},
    {"F6", "\x1B[17~", 0x4000},
    {"F7", "\x1B[18~", 0x4100},
    {"F8", "\x1B[19~", 0x4200},
    {"F9", "\x1B[20~", 0x4300},
    {"F10", "\x1B[21~", 0x4400},
    {"F11", "\x1B[23~", 0x8500},
    {"F12", "\x1B[24~", 0x8600},
    {"F1 vt220", "\x1B[11~", 0x3B00},
    {"F4 vt220", "\x1B[14~", 0x3E00},
    {"F1 linux", "\x1B[[A", 0x3B00},
    {"F5 linux", "\x1B[[E", 0x3F00},
    {"Shift-F1 xterm", "\x1B[1;2P", 0x5400},
    {"Ctrl-F10", "\x1B[21;5~", 0x6700},
    {"Alt-F1", "\x1B[1;3P", 0x6800},
    {"Up CSI", "\x1B[A", 0x4800},
    {"Down CSI", "\x1B[B", 0x5000},
    {"Right CSI", "\x1B[C", 0x4D00},
    {"Left CSI", "\x1B[D", 0x4B00},
    {"Up SS3", "\x1BOA", 0x4800},
    {"Left SS3", "\x1BOD", 0x4B00},
    {"Home CSI H", "\x1B[H", 0x4700},
    {"End CSI F", "\x1B[F", 0x4F00},
    {"Home SS3", "\x1BOH", 0x4700},
    {"End SS3", "\x1BOF", 0x4F00},
    {"Home vt220", "\x1B[1~", 0x4700},
    {"End vt220", "\x1B[4~", 0x4F00},
    {"Home rxvt", "\x1B[7~", 0x4700},
    {"End rxvt", "\x1B[8~", 0x4F00},
    {"Ins", "\x1B[2~", 0x5200},
    {"Del", "\x1B[3~", 0x5300},
    {"PgUp", "\x1B[5~", 0x4900},
    {"PgDn", "\x1B[6~", 0x5100},
    {"Ctrl-Left", "\x1B[1;5D", 0x7300},
    {"Ctrl-Right", "\x1B[1;5C", 0x7400},
    {"Ctrl-Home", "\x1B[1;5H", 0x7700},
    {"Ctrl-PgUp", "\x1B[5;5~", 0x8400},
    {"Alt-Up", "\x1B[1;3A", 0x9800},
    {"Shift-Up", "\x1B[1;2A", 0x4800},
    {"Shift-Tab", "\x1B[Z", 0x0F00},
    {"Alt-D", "\x1B" "d", 0x2000},
    {"Alt-Shift-D", "\x1B" "D", 0x2000},
    {"Alt-X", "\x1Bx", 0x2D00},
    {"Alt-1", "\x1B" "1", 0x7800},
    {"Alt-0", "\x1B" "0", 0x8100},
    {"Alt-=", "\x1B=", 0x8300},
    {"Alt-Backspace", "\x1B\x7F", 0x0E00},
    {"Alt-Enter", "\x1B\r", 0x1C00},
    {"keypad Enter", "\x1BOM", 0x1C0D},
    {"keypad 7", "\x1BOw", 0x4737},
    {"UTF-8 e acute", "\xC3\xA9", 0x0082},
    {"UTF-8 pound", "\xC2\xA3", 0x009C},
    {"UTF-8 box corner", "\xE2\x95\x94", 0x00C9},
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, DecodesToTheBiosCode) {
    const KeyCase& c = GetParam();
    const DecodedKey d = decode_key(c.bytes, false);
    EXPECT_EQ(d.status, KeyStatus::key) << c.what;
    EXPECT_EQ(d.code, c.code) << c.what << ": got " << std::hex << d.code;
    EXPECT_EQ(d.length, c.bytes.size()) << c.what << ": the whole sequence is one key";
    // Followed by another key, the sequence still ends where it should.
    EXPECT_EQ(decode_keys(c.bytes + "z"), (std::vector<uint16_t>{c.code, 0x2C7A})) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyTable, ::testing::ValuesIn(key_cases));

TEST(KeyDecoder, PrefixesOfSequencesWaitForMore) {
    for (const std::string& prefix : {std::string("\x1B"), std::string("\x1B["), std::string("\x1B[1"),
                                      std::string("\x1B[1;"), std::string("\x1B[1;5"), std::string("\x1BO"),
                                      std::string("\x1B[["), std::string("\xE2\x95")}) {
        EXPECT_EQ(decode_key(prefix, false).status, KeyStatus::incomplete) << "prefix of length " << prefix.size();
        const DecodedKey final = decode_key(prefix, true);
        EXPECT_NE(final.status, KeyStatus::incomplete);
        EXPECT_GE(final.length, 1u) << "a timed-out prefix always makes progress";
    }
}

TEST(KeyDecoder, EscAloneIsToldFromASequenceByTheTimeout) {
    EXPECT_EQ(decode_key("\x1B", true), (DecodedKey{KeyStatus::key, 1, 0x011B}));
    // Two bytes that timed out: Alt with [ or O, as a terminal sends Alt-[ and Alt-O.
    EXPECT_EQ(decode_key("\x1B[", true), (DecodedKey{KeyStatus::key, 2, 0x1A00}));
    EXPECT_EQ(decode_key("\x1BO", true), (DecodedKey{KeyStatus::key, 2, 0x1800}));
    // Esc pressed twice, and Esc before a control key.
    EXPECT_EQ(decode_keys("\x1B\x1B"), (std::vector<uint16_t>{0x011B, 0x011B}));
    EXPECT_EQ(decode_keys("\x1B\x03"), (std::vector<uint16_t>{0x011B, 0x2E03}));
    // Esc and then an arrow key, sent together.
    EXPECT_EQ(decode_keys("\x1B\x1B[A"), (std::vector<uint16_t>{0x011B, 0x4800}));
}

TEST(KeyDecoder, TerminalReportsAreNotKeys) {
    for (const std::string& report : {
             std::string("\x1B[24;80R"),      // cursor position
             std::string("\x1B[1;2R"),        // also a cursor position (row 1, column 2)
             std::string("\x1B[?1;2c"),       // device attributes
             std::string("\x1B[>0;276;0c"),   // secondary device attributes
             std::string("\x1B[I"),           // focus in
             std::string("\x1B[200~"),        // bracketed paste start
             std::string("\x1B[M !!"),        // X10 mouse report
             std::string("\x1B[<0;10;5M"),    // SGR mouse report
             std::string("\x1B[99~"),         // an unknown key
             std::string("\x1BOZ"),
         }) {
        const DecodedKey d = decode_key(report, false);
        EXPECT_EQ(d.status, KeyStatus::ignored) << "length " << report.size();
        EXPECT_EQ(d.length, report.size()) << "the whole report is consumed";
    }
    EXPECT_EQ(decode_keys("a\x1B[12;40Rb"), (std::vector<uint16_t>{0x1E61, 0x3062}));
}

TEST(KeyDecoder, BrokenInputNeverStallsOrCrashes) {
    // Stray continuation bytes, a cut UTF-8 sequence, a CSI broken off by a
    // control character, characters without a code page 437 code.
    EXPECT_EQ(decode_keys("\x80\xBF" "a"), (std::vector<uint16_t>{0x1E61}));
    EXPECT_EQ(decode_keys("\xE2\x95" "a"), (std::vector<uint16_t>{0x1E61}));
    EXPECT_EQ(decode_keys("\x1B[1\r"), (std::vector<uint16_t>{0x1C0D}));
    EXPECT_EQ(decode_keys("\xE4\xB8\xAD"), (std::vector<uint16_t>{}));
    EXPECT_EQ(decode_keys("\x1B[99999999999999~x"), (std::vector<uint16_t>{0x2D78}));
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 37 + 11) & 0xFF);
    const auto keys = decode_keys(noise);  // must end
    EXPECT_FALSE(keys.empty());
}

}  // namespace
