#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/options.h"
#include "tests/support/option_args.h"

namespace {

host::ParseResult parse(std::vector<std::string> args) { return test::parse_machine_options(std::move(args)); }

TEST(Options, MachineOptionsPrecedeTheProgramsArguments) {
    const auto r = parse({"--drive=C:/home/bbs", "--drive=d:/tmp", "MARQUEL1.CFG", "--drive=E:/x"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.first_program_arg, 3) << "everything from the first non-option is the program's";
    ASSERT_EQ(r.options.drives.size(), 2u);
    EXPECT_EQ(r.options.drives[0].drive, 2);
    EXPECT_EQ(r.options.drives[0].root, "/home/bbs");
    EXPECT_EQ(r.options.drives[1].drive, 3);
}

TEST(Options, ClearErrors) {
    const struct { std::vector<std::string> args; const char* error; } cases[] = {
        {{"--frobnicate", "X.CFG"}, "unknown option --frobnicate (--help lists the options)"},
        {{"--drive"}, "--drive needs a value: --drive=X:PATH"},
        {{"--drive=/home"}, "--drive needs X:PATH, for example --drive=C:/home/bbs"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--version=2"}, "--version takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(parse(c.args).error, c.error);
    }
}

TEST(Options, HelpListsEveryOption) {
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_FALSE(parse({"--help"}).options.version);
    const std::string help = host::options_help("marquel2");
    EXPECT_NE(help.find("--drive=X:PATH"), std::string::npos);
    EXPECT_NE(help.find("--help"), std::string::npos);
}

}  // namespace
