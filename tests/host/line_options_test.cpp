#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/line.h"
#include "host/options.h"
#include "tests/support/option_args.h"

namespace {

host::ParseResult parse(std::vector<std::string> args) { return test::parse_machine_options(std::move(args)); }

TEST(LineOptions, PortsFossilAndUart) {
    const auto defaults = parse({"X.CFG"});
    EXPECT_EQ(defaults.options.com[0], "/dev/ttyS0");
    EXPECT_EQ(defaults.options.com[3], "/dev/ttyS3");
    EXPECT_EQ(defaults.options.fossil, "");
    const auto r = parse({"--com2=/dev/ttyUSB0", "--com4=tcp:bbs:2323", "--fossil=stdio", "--uart=16450", "X.CFG"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.com[1], "/dev/ttyUSB0");
    EXPECT_EQ(r.options.com[3], "tcp:bbs:2323");
    EXPECT_EQ(r.options.fossil, "stdio");
    EXPECT_EQ(r.options.uart, "16450");
    EXPECT_EQ(r.first_program_arg, 5);

    pc::MachineConfig config;
    pc::HostServices services;
    host::configure_lines(r.options, config, services);
    EXPECT_EQ(config.uart, pc::UartModel::i16450);
    EXPECT_NE(services.fossil, nullptr);
    for (const pc::Line* line : services.com) {
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->is_open()) << "nothing opens before the program opens the port";
    }
}

TEST(LineOptions, EachPortIsWiredToItsInterruptLine) {
    pc::MachineConfig config;
    pc::HostServices services;
    host::configure_lines(parse({"X.CFG"}).options, config, services);
    EXPECT_EQ(config.com_irqs, (std::array<int, 4>{4, 3, 4, 3}));
    const auto r = parse({"--com2-irq=5", "--com1-irq=10", "X.CFG", "5"});
    ASSERT_EQ(r.error, "");
    host::configure_lines(r.options, config, services);
    EXPECT_EQ(config.com_irqs, (std::array<int, 4>{10, 5, 4, 3}));
    for (const char* bad : {"--com2-irq=2", "--com2-irq=8", "--com2-irq=16", "--com2-irq=x", "--com2-irq=0",
                            "--com2-irq=99999999999"}) {
        EXPECT_EQ(parse({bad}).error, "--com2-irq needs an interrupt line 3-7 or 9-15") << bad;
    }
}

TEST(LineOptions, ClearErrors) {
    EXPECT_EQ(parse({"--uart=8251"}).error, "--uart must be 8250, 16450 or 16550");
    EXPECT_EQ(parse({"--com1="}).error,
              "--com1 needs a line: stdio, fd:N, tcp:HOST:PORT, unix:PATH or a device path");
    EXPECT_EQ(parse({"--fossil"}).error, "--fossil needs a value: --fossil=LINE");
    const std::string help = host::options_help("marquel2");
    for (const char* option : {"--com1=LINE", "--com4=LINE", "--fossil=LINE", "--uart=8250|16450|16550"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
