// Splitting a caller line into its form and its flags.
#include <gtest/gtest.h>

#include <string>

#include "host/line_flags.h"

namespace {

TEST(LineFlags, TheBaseKeepsEveryCharacterBeforeTheFirstComma) {
    const struct {
        const char* text;
        const char* base;
        bool telnet, utf8;
    } cases[] = {
        {"stdio", "stdio", false, false},
        {"fd:5,telnet", "fd:5", true, false},
        {"tcp:127.0.0.1:7000,telnet,utf8", "tcp:127.0.0.1:7000", true, true},
        {"tcp:[::1]:23,utf8,telnet", "tcp:[::1]:23", true, true},
        {"stdio,utf8", "stdio", false, true},
        {"/dev/pts/7,utf8", "/dev/pts/7", false, true},
        {"unix:/run/bbs node/door.sock,telnet", "unix:/run/bbs node/door.sock", true, false},
        {"/dev/ttyS0", "/dev/ttyS0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host::SplitLine split;
        std::string error;
        ASSERT_TRUE(host::split_line_flags(c.text, split, error)) << error;
        EXPECT_EQ(split.base, c.base);
        EXPECT_EQ(split.telnet, c.telnet);
        EXPECT_EQ(split.utf8, c.utf8);
        EXPECT_EQ(error, "");
    }
}

TEST(LineFlags, AMistakenFlagIsNamedInTheMessage) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"fd:5,telnt",
         "\"fd:5,telnt\": unknown line flag \"telnt\" (the flags are telnet and utf8; a path with a comma in it "
         "cannot be a line)"},
        {"fd:5,TELNET",
         "\"fd:5,TELNET\": unknown line flag \"TELNET\" (the flags are telnet and utf8; a path with a comma in it "
         "cannot be a line)"},
        {"stdio, utf8",
         "\"stdio, utf8\": unknown line flag \" utf8\" (the flags are telnet and utf8; a path with a comma in it "
         "cannot be a line)"},
        {"/srv/bbs,node1/pty",
         "\"/srv/bbs,node1/pty\": unknown line flag \"node1/pty\" (the flags are telnet and utf8; a path with a "
         "comma in it cannot be a line)"},
        {"stdio,telnet,", "\"stdio,telnet,\": an empty flag (a stray comma)"},
        {"stdio,,utf8", "\"stdio,,utf8\": an empty flag (a stray comma)"},
        {",telnet", "\",telnet\": no line before the flags"},
        {"", "\"\": no line before the flags"},
        {"fd:5,telnet,utf8,telnet", "\"fd:5,telnet,utf8,telnet\": the flag \"telnet\" is given twice"},
        {"stdio,utf8,utf8", "\"stdio,utf8,utf8\": the flag \"utf8\" is given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host::SplitLine split;
        std::string error;
        EXPECT_FALSE(host::split_line_flags(c.text, split, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
