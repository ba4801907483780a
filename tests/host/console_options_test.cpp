#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/options.h"
#include "tests/support/option_args.h"

namespace {

host::ParseResult parse(std::vector<std::string> args) { return test::parse_machine_options(std::move(args)); }

TEST(ConsoleOptions, TakeTheirValues) {
    const auto r = parse({"--console=/dev/pts/7", "--adapter=cga", "--host=os2-20.10", "X.CFG"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.console, (host::ConsoleChoice{host::ConsoleKind::device, "/dev/pts/7"}));
    EXPECT_EQ(r.options.adapter, pc::Adapter::cga);
    EXPECT_EQ(r.options.mt_host, pc::HostIdentity::os2_2010);
    EXPECT_EQ(r.first_program_arg, 4);
    const auto d = parse({"X.CFG"});
    EXPECT_EQ(d.options.console.kind, host::ConsoleKind::automatic) << "the default depends on the lines";
    EXPECT_EQ(d.options.adapter, pc::Adapter::vga);
    EXPECT_EQ(d.options.mt_host, pc::HostIdentity::windows) << "default: the enhanced-mode host";
}

// Every value each option takes becomes its machine setting.
TEST(ConsoleOptions, EachValueNamesItsSetting) {
    const struct {
        const char* arg;
        host::ConsoleKind console;
        pc::Adapter adapter;
        pc::HostIdentity mt_host;
    } cases[] = {
        {"--console=tty", host::ConsoleKind::tty, pc::Adapter::vga, pc::HostIdentity::windows},
        {"--console=none", host::ConsoleKind::none, pc::Adapter::vga, pc::HostIdentity::windows},
        {"--adapter=mda", host::ConsoleKind::automatic, pc::Adapter::mda, pc::HostIdentity::windows},
        {"--adapter=vga", host::ConsoleKind::automatic, pc::Adapter::vga, pc::HostIdentity::windows},
        {"--host=dos", host::ConsoleKind::automatic, pc::Adapter::vga, pc::HostIdentity::dos},
        {"--host=desqview", host::ConsoleKind::automatic, pc::Adapter::vga, pc::HostIdentity::desqview},
        {"--host=os2-20.00", host::ConsoleKind::automatic, pc::Adapter::vga, pc::HostIdentity::os2_2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        const auto r = parse({c.arg, "X.CFG"});
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.console.kind, c.console);
        EXPECT_EQ(r.options.adapter, c.adapter);
        EXPECT_EQ(r.options.mt_host, c.mt_host);
    }
}

TEST(ConsoleOptions, RefuseWhatTheyDoNotKnow) {
    EXPECT_EQ(parse({"--adapter=ega"}).error, "--adapter must be vga, cga or mda");
    EXPECT_EQ(parse({"--host=os2"}).error, "--host must be dos, desqview, windows, os2-20.00 or os2-20.10");
    EXPECT_EQ(parse({"--console="}).error, "--console needs tty, none or the path of a terminal device");
    EXPECT_NE(parse({"--console"}).error, "");
}

TEST(ConsoleOptions, HelpListsThem) {
    const std::string help = host::options_help("marquel2");
    EXPECT_NE(help.find("--console=tty|none|PATH"), std::string::npos);
    EXPECT_NE(help.find("--adapter=vga|cga|mda"), std::string::npos);
    EXPECT_NE(help.find("--host=dos|desqview|windows|os2-20.00|os2-20.10"), std::string::npos);
}

}  // namespace
