// Telnet with a caller: the opening, what reaches the door, what is
// answered, and what the door's bytes become.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "host/telnet_codec.h"

namespace {

// Kept as int so they can share one braced list with sizes and character literals in bytes(). A
// byte taken from a std::string has to go through uint8_t before it is compared with them: where
// char is signed, FFh reads as -1 and never equals 255.
constexpr int IAC = 0xFF, DONT = 0xFE, DO = 0xFD, WONT = 0xFC, WILL = 0xFB, SB = 0xFA, SE = 0xF0;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, STATUS = 5, TTYPE = 24, NAWS = 31, LINEMODE = 34;

// Builds wire bytes from numbers, NUL included; a string literal turned into a std::string would
// end at its first zero. The int list also takes values above 127 without a narrowing error. Each
// value should be 0 to 255, as only the low eight bits survive the cast.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out += static_cast<char>(v);
    return out;
}

// Compared byte for byte, so the order of the seven requests counts as well as their presence.
// ECHO is only offered (WILL), SGA and BINARY are negotiated in both directions, and NAWS and
// TTYPE are only asked of the peer (DO).
const std::string opening = bytes({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, BINARY, IAC, DO, BINARY,
                                   IAC, DO, NAWS, IAC, DO, TTYPE});

TEST(TelnetCodec, TheOpeningAsksForServerEchoCharacterModeBinaryAndTheTerminal) {
    host::TelnetCodec codec;
    EXPECT_EQ(codec.start(), opening);
    // The opening has already offered WILL BINARY, but an offer alone changes nothing; the mode
    // turns on with the peer's DO BINARY.
    EXPECT_FALSE(codec.sending_binary()) << "not before the peer agrees";
}

struct StreamCase {
    const char* what;
    std::vector<std::string> pieces;  // what the peer sends, read by read
    std::string data;                 // what reaches the door
    std::string reply;                // what goes back
};

// Each case gets a new codec, so no option agreed in one row affects the next. Data and replies
// are joined over all reads: a case fixes the total bytes in order, not which read delivers them.
void expect_stream(const StreamCase& c) {
    SCOPED_TRACE(c.what);
    host::TelnetCodec codec;
    // The opening must go out first, because a later DO or WILL is judged by what has been asked
    // for. Its bytes are dropped here, so reply holds only the answers to the peer.
    codec.start();
    std::string data, reply;
    for (const std::string& piece : c.pieces) {
        const host::TelnetCodec::FromPeer got = codec.from_peer(piece);
        data += got.data;
        reply += got.reply;
    }
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
}

TEST(TelnetCodec, DataEnterAndEscapedBytesReachTheDoorAsTheCallerMeantThem) {
    // The peer's Enter may come as CR NUL or CR LF, and either becomes one CR. Only the single
    // byte after a CR is swallowed: in CR CR LF the first CR is data and the second takes the LF,
    // giving two CRs. That memory outlives the end of a read and even a command, so CR IAC F1h LF
    // is still one CR. Literals such as "a\xFF" "b" are split because the hex escape would
    // otherwise take in the b.
    const StreamCase cases[] = {
        {"plain text", {"hello"}, "hello", ""},
        {"IAC IAC is one FFh", {bytes({'a', IAC, IAC, 'b'})}, "a\xFF" "b", ""},
        {"IAC IAC IAC IAC is two", {bytes({IAC, IAC, IAC, IAC})}, "\xFF\xFF", ""},
        {"CR NUL is CR", {bytes({'y', '\r', 0, 'n'})}, "y\rn", ""},
        {"CR LF is CR", {"y\r\nn"}, "y\rn", ""},
        {"CR CR LF is two CRs", {"\r\r\n"}, "\r\r", ""},
        {"CR NUL NUL keeps the second NUL", {bytes({'\r', 0, 0})}, bytes({'\r', 0}), ""},
        {"a lone LF and a lone NUL stay", {bytes({'\n', 0, 'x'})}, bytes({'\n', 0, 'x'}), ""},
        {"CR at the end of a read, NUL in the next", {"a\r", bytes({0, 'b'})}, "a\rb", ""},
        {"CR at the end of a read, LF in the next", {"a\r", "\nb"}, "a\rb", ""},
        {"a command between CR and LF", {bytes({'\r', IAC, 0xF1, '\n'})}, "\r", ""},
        {"every FFh-free byte passes", {"\x01\x1b[A\x7f\x80\xfe"}, "\x01\x1b[A\x7f\x80\xfe", ""},
    };
    for (const StreamCase& c : cases) expect_stream(c);
}

TEST(TelnetCodec, NoCommandOrSubnegotiationByteReachesTheDoor) {
    // A vector, since two rows built from a long string are added below. In the row with IAC IAC
    // inside a subnegotiation, the pair is a data byte and must not end it, or the x that follows
    // would leak to the door.
    std::vector<StreamCase> cases = {
        {"NOP, DM, BREAK, IP, AO, AYT, EC, EL, GA, EOR between data",
         {bytes({'a', IAC, 0xF1, IAC, 0xF2, IAC, 0xF3, IAC, 0xF4, IAC, 0xF5, 'b', IAC, 0xF6, IAC, 0xF7, IAC, 0xF8,
                 IAC, 0xF9, IAC, 0xEF, 'c'})},
         "abc", ""},
        {"a subnegotiation of an unknown option", {bytes({'a', IAC, SB, STATUS, 1, 2, 'x', IAC, SE, 'b'})}, "ab", ""},
        {"IAC IAC inside a subnegotiation", {bytes({IAC, SB, STATUS, IAC, IAC, 'x', IAC, SE, 'z'})}, "z", ""},
        {"the window size", {bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, 'k'})}, "k", ""},
        {"a terminal type", {bytes({IAC, SB, TTYPE, 0, 'a', 'n', 's', 'i', IAC, SE, 'k'})}, "k", ""},
        {"an empty subnegotiation", {bytes({IAC, SB, STATUS, IAC, SE, 'k'})}, "k", ""},
    };
    // A subnegotiation longer than any buffer.
    std::string long_sb = bytes({IAC, SB, STATUS}) + std::string(40000, 'A') + bytes({IAC, SE}) + "ok";
    cases.push_back({"a 40000-byte subnegotiation", {long_sb}, "ok", ""});
    // Starts with no pieces; the loop below fills them through cases.back(), so this has to stay
    // the last row added.
    cases.push_back({"the same in 1000-byte reads", {}, "ok", ""});
    // The string is 3 + 40000 + 2 + 2 = 40007 bytes, which makes 41 reads. The last has seven
    // bytes: three of the filler, IAC SE and "ok". substr() shortens that final piece by itself.
    for (std::size_t at = 0; at < long_sb.size(); at += 1000) cases.back().pieces.push_back(long_sb.substr(at, 1000));
    for (const StreamCase& c : cases) expect_stream(c);
}

TEST(TelnetCodec, OtherRequestsAreRefusedAndAnswersEndTheNegotiation) {
    // A reply is due only when a request changes something or must be refused. DO ECHO after the
    // opening's WILL ECHO is agreement, so it and its repeats are silent; DONT ECHO after that
    // agreement gets one WONT, and a second DONT gets none. The two directions are separate: the
    // door's own echo is agreed, yet the peer's WILL ECHO is refused with DONT. WILL TTYPE needs
    // no DO, which the opening already sent, so the answer is the request for the type (1 is
    // SEND).
    const StreamCase cases[] = {
        {"DO of an unknown option", {bytes({IAC, DO, STATUS})}, "", bytes({IAC, WONT, STATUS})},
        {"WILL of an unknown option", {bytes({IAC, WILL, LINEMODE})}, "", bytes({IAC, DONT, LINEMODE})},
        {"WILL ECHO: the door echoes", {bytes({IAC, WILL, ECHO})}, "", bytes({IAC, DONT, ECHO})},
        {"DO NAWS: the door has no window to report", {bytes({IAC, DO, NAWS})}, "", bytes({IAC, WONT, NAWS})},
        {"WONT and DONT of options never asked for", {bytes({IAC, WONT, LINEMODE, IAC, DONT, STATUS})}, "", ""},
        {"agreement to what the door asked, repeated", {bytes({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA, IAC,
                                                              DO, BINARY, IAC, WILL, BINARY}),
                                                       bytes({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO,
                                                              BINARY, IAC, WILL, BINARY, IAC, DO, ECHO})},
         "", ""},
        {"refusal of what the door asked is taken silently",
         {bytes({IAC, DONT, ECHO, IAC, WONT, SGA, IAC, DONT, BINARY, IAC, WONT, BINARY, IAC, WONT, NAWS})}, "", ""},
        {"agreed, then withdrawn: acknowledged once",
         {bytes({IAC, DO, ECHO, IAC, WILL, SGA}), bytes({IAC, DONT, ECHO, IAC, WONT, SGA}),
          bytes({IAC, DONT, ECHO, IAC, WONT, SGA})},
         "", bytes({IAC, WONT, ECHO, IAC, DONT, SGA})},
        {"refused, then offered again: accepted", {bytes({IAC, DONT, ECHO}), bytes({IAC, DO, ECHO})}, "",
         bytes({IAC, WILL, ECHO})},
        {"WILL TERMINAL-TYPE asks for the type", {bytes({IAC, WILL, TTYPE})}, "",
         bytes({IAC, SB, TTYPE, 1, IAC, SE})},
        {"a command split after IAC", {bytes({'a', IAC}), bytes({DO, STATUS, 'b'})}, "ab", bytes({IAC, WONT, STATUS})},
        {"a command split after the verb", {bytes({IAC, DO}), bytes({STATUS})}, "", bytes({IAC, WONT, STATUS})},
    };
    for (const StreamCase& c : cases) expect_stream(c);
}

// One stream with every kind of element, split at each offset, gives what
// it gives in one read.
TEST(TelnetCodec, AStreamSplitAtAnyOffsetGivesTheSameResult) {
    // The doubled FFh inside the window size is one byte, so the width is 0 * 256 + 255 = 255 and
    // the height 25. DO ECHO agrees with the opening and draws no reply, which leaves only the two
    // refusals. The stream ends in a CR, which must be delivered at once and not held back until
    // the next byte is known.
    const std::string stream =
        bytes({'h', 'i', IAC, IAC, '\r', 0, IAC, DO, ECHO, IAC, WILL, LINEMODE, 'x', IAC, SB, NAWS, 0, IAC, IAC, 0,
               25, IAC, SE, '\r', '\n', IAC, 0xF1, IAC, DO, STATUS, IAC, SB, TTYPE, 0, 'v', 't', IAC, SE, 'e', 'n',
               'd', '\r'});
    host::TelnetCodec whole;
    whole.start();
    const host::TelnetCodec::FromPeer want = whole.from_peer(stream);
    EXPECT_EQ(want.data, "hi\xFF\rx\rend\r");
    EXPECT_EQ(want.reply, bytes({IAC, DONT, LINEMODE, IAC, WONT, STATUS}));
    EXPECT_EQ(whole.columns(), 255);
    EXPECT_EQ(whole.rows(), 25);
    EXPECT_EQ(whole.terminal_type(), "vt");
    // Runs from 1 to size - 1, so both reads have at least one byte. A new codec for each cut
    // keeps the state of one split out of the next.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        host::TelnetCodec codec;
        codec.start();
        // Two statements rather than two calls in one expression: the operands of + may be
        // evaluated in either order, and the codec must see the first half first.
        host::TelnetCodec::FromPeer first = codec.from_peer(stream.substr(0, cut));
        const host::TelnetCodec::FromPeer second = codec.from_peer(stream.substr(cut));
        EXPECT_EQ(first.data + second.data, want.data);
        EXPECT_EQ(first.reply + second.reply, want.reply);
        EXPECT_EQ(codec.columns(), 255);
        EXPECT_EQ(codec.terminal_type(), "vt");
    }
    // Single-byte reads put a boundary at every offset at once, so unfinished commands have to
    // survive several reads in a row, which one cut cannot show.
    host::TelnetCodec by_byte;
    by_byte.start();
    std::string data, reply;
    for (const char c : stream) {
        const host::TelnetCodec::FromPeer got = by_byte.from_peer(std::string(1, c));
        data += got.data;
        reply += got.reply;
    }
    EXPECT_EQ(data, want.data);
    EXPECT_EQ(reply, want.reply);
}

// The steps share one codec and build on each other: each report is checked against the size the
// one before it left.
TEST(TelnetCodec, TheWindowSizeAndTerminalTypeAreKept) {
    host::TelnetCodec codec;
    codec.start();
    EXPECT_EQ(codec.columns(), 0);
    EXPECT_EQ(codec.terminal_type(), "");
    codec.from_peer(bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 132, 0, 50, IAC, SE}));
    EXPECT_EQ(codec.columns(), 132);
    EXPECT_EQ(codec.rows(), 50);
    // Width and height are two bytes each, high byte first: 1, 0 is 1 * 256 + 0 = 256 columns and
    // 0, 60 is 60 rows.
    codec.from_peer(bytes({IAC, SB, NAWS, 1, 0, 0, 60, IAC, SE}));
    EXPECT_EQ(codec.columns(), 256) << "a resized window replaces the size";
    EXPECT_EQ(codec.rows(), 60);
    // Two bytes instead of four give no height, so the width of 80 must not be taken either.
    codec.from_peer(bytes({IAC, SB, NAWS, 0, 80, IAC, SE}));
    EXPECT_EQ(codec.columns(), 256) << "a short report is ignored";
    const std::string reply = codec.from_peer(bytes({IAC, WILL, TTYPE})).reply;
    EXPECT_EQ(reply, bytes({IAC, SB, TTYPE, 1, IAC, SE}));
    // The 0 (IS) marks a report and is not part of the name that is kept.
    codec.from_peer(bytes({IAC, SB, TTYPE, 0}) + "XTERM-256COLOR" + bytes({IAC, SE}));
    EXPECT_EQ(codec.terminal_type(), "XTERM-256COLOR");
}

// A peer that agrees to everything, and says so twice, reaches a quiet
// line within two rounds.
TEST(TelnetCodec, AnAgreeablePeerThatRepeatsItselfCausesNoLoop) {
    // Plays the peer: finds each IAC verb option triple in what the codec sent and agrees to it.
    // The scan moves one byte at a time and skips whatever is not IAC, and a closing IAC SE
    // matches none of the verbs.
    const auto agree = [](const std::string& sent) {
        std::string answer;
        for (std::size_t i = 0; i + 2 < sent.size(); ++i) {
            if (static_cast<uint8_t>(sent[i]) != IAC) continue;
            const auto verb = static_cast<uint8_t>(sent[i + 1]);
            const char option = sent[i + 2];
            if (verb == WILL) answer += bytes({IAC, DO}) + option;
            if (verb == DO) answer += bytes({IAC, WILL}) + option;
            if (verb == DONT) answer += bytes({IAC, WONT}) + option;
            if (verb == WONT) answer += bytes({IAC, DONT}) + option;
            if (verb == SB && option == TTYPE) answer += bytes({IAC, SB, TTYPE, 0, 'a', 'n', 's', 'i', IAC, SE});
        }
        // Each answer is sent twice, so the codec must stay silent on the second copy; replying to
        // repeats would keep both sides talking.
        return answer + answer;
    };
    host::TelnetCodec codec;
    std::string sent = codec.start();
    std::string data;
    int rounds = 0;
    // The limit turns an endless exchange into a failed check instead of a test that hangs.
    while (!sent.empty() && rounds < 10) {
        const host::TelnetCodec::FromPeer got = codec.from_peer(agree(sent));
        data += got.data;
        sent = got.reply;
        ++rounds;
    }
    EXPECT_TRUE(sent.empty()) << "still negotiating after 10 rounds";
    // The first round agrees to the opening and draws the request for the terminal type; the
    // second delivers "ansi", which needs no reply.
    EXPECT_LE(rounds, 2);
    EXPECT_EQ(data, "");
    EXPECT_TRUE(codec.sending_binary());
    EXPECT_EQ(codec.terminal_type(), "ansi");
}

TEST(TelnetCodec, EveryFFhTheDoorSendsIsDoubled) {
    host::TelnetCodec codec;
    codec.start();
    // Binary mode has to be on before the bytes are sent: outside it the CR among the 256 values
    // would gain a NUL and the expected string would not match.
    codec.from_peer(bytes({IAC, DO, BINARY}));
    ASSERT_TRUE(codec.sending_binary());
    std::string all, want;
    // An int counter, because an eight-bit one would wrap to 0 and never reach 256. The expected
    // string ends up 257 bytes long, FFh being the one value written twice.
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        want += static_cast<char>(b);
        if (b == 0xFF) want += static_cast<char>(b);
    }
    EXPECT_EQ(codec.to_peer(all), want);
    EXPECT_EQ(codec.to_peer("\r\xFF\xFF\r"), "\r\xFF\xFF\xFF\xFF\r") << "a bare CR is data in binary mode";
}

TEST(TelnetCodec, OutsideBinaryModeABareCrIsFollowedByNul) {
    // Outside binary mode a CR must be followed by LF or NUL. In CR CR LF the first CR gets a NUL,
    // while the second already has its LF. A CR at the end of a write gets its NUL at once,
    // without waiting to see whether an LF comes next.
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"CR LF stays", "a\r\nb", "a\r\nb"},
        {"a bare CR", "a\rb", bytes({'a', '\r', 0, 'b'})},
        {"CR at the end", "a\r", bytes({'a', '\r', 0})},
        {"CR CR LF", "\r\r\n", bytes({'\r', 0, '\r', '\n'})},
        {"FFh still doubled", "\xFF\r", bytes({IAC, IAC, '\r', 0})},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::TelnetCodec codec;
        codec.start();
        codec.from_peer(bytes({IAC, DONT, BINARY}));
        EXPECT_FALSE(codec.sending_binary());
        EXPECT_EQ(codec.to_peer(c.in), c.out);
    }
    // Agreement followed by withdrawal must bring the NUL rule back, not just the flag, so
    // to_peer() is tried after the DONT has been acknowledged.
    host::TelnetCodec withdrawn;
    withdrawn.start();
    withdrawn.from_peer(bytes({IAC, DO, BINARY}));
    EXPECT_EQ(withdrawn.from_peer(bytes({IAC, DONT, BINARY})).reply, bytes({IAC, WONT, BINARY}));
    EXPECT_EQ(withdrawn.to_peer("\r"), bytes({'\r', 0})) << "binary mode withdrawn";
}

}  // namespace
