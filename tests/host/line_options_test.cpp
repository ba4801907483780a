#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/machine_setup.h"
#include "host/options.h"
#include "tests/support/option_args.h"

namespace {

host::ParseResult parse(std::vector<std::string> args) { return test::parse_machine_options(std::move(args)); }

// The machine the options make, with no sysop console (none is needed).
host::MachineSetup machine_of(host::Options options) {
    options.console = {host::ConsoleKind::none, {}};
    host::MachineSetup setup;
    std::string error;
    EXPECT_TRUE(host::setup_machine(options, setup, error)) << error;
    return setup;
}

TEST(LineOptions, PortsFossilAndUart) {
    const auto defaults = parse({"X.CFG"});
    EXPECT_EQ(defaults.options.com[0].kind, host::LineKind::device);
    EXPECT_EQ(defaults.options.com[0].path, "/dev/ttyS0");
    EXPECT_EQ(defaults.options.com[3].path, "/dev/ttyS3");
    EXPECT_FALSE(defaults.options.fossil);
    EXPECT_EQ(defaults.options.uart, pc::UartModel::i16550);
    const auto r = parse({"--com2=/dev/ttyUSB0", "--com4=tcp:bbs:2323", "--fossil=stdio", "--uart=16450", "X.CFG"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.com[1].path, "/dev/ttyUSB0");
    EXPECT_EQ(r.options.com[3].kind, host::LineKind::tcp);
    EXPECT_EQ(r.options.com[3].text, "tcp:bbs:2323");
    ASSERT_TRUE(r.options.fossil);
    EXPECT_EQ(r.options.fossil->kind, host::LineKind::stdio);
    EXPECT_EQ(r.options.uart, pc::UartModel::i16450);
    EXPECT_EQ(r.first_program_arg, 5);

    const host::MachineSetup setup = machine_of(r.options);
    EXPECT_EQ(setup.config.uart, pc::UartModel::i16450);
    EXPECT_NE(setup.services.fossil, nullptr);
    for (const pc::Line* line : setup.services.com) {
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->is_open()) << "nothing opens before the program opens the port";
    }
    EXPECT_EQ(machine_of(defaults.options).services.fossil, nullptr) << "no FOSSIL driver unless asked for";
}

// Each form is taken apart once, when the options are read; what it lacks
// is left for the line to report when the program opens the port.
TEST(LineOptions, FormsAreTakenApartOnce) {
    using K = host::LineKind;
    const struct {
        const char* text;
        K kind;
        const char* path;
        const char* host;
        const char* port;
        int fd;
    } cases[] = {
        {"stdio", K::stdio, "", "", "", -1},
        {"fd:7", K::descriptor, "", "", "", 7},
        {"fd:", K::descriptor, "", "", "", -1},
        {"fd:x1", K::descriptor, "", "", "", -1},
        {"fd:-3", K::descriptor, "", "", "", -1},
        {"fd:99999999999", K::descriptor, "", "", "", -1},
        {"tcp:bbs.example:2323", K::tcp, "", "bbs.example", "2323", -1},
        {"tcp:[::1]:23", K::tcp, "", "::1", "23", -1},
        {"tcp:bbs", K::tcp, "", "", "", -1},
        {"tcp::23", K::tcp, "", "", "", -1},
        {"tcp:bbs:", K::tcp, "", "", "", -1},
        {"unix:/run/bbs.sock", K::unix_socket, "/run/bbs.sock", "", "", -1},
        {"/dev/ttyUSB0", K::device, "/dev/ttyUSB0", "", "", -1},
        {"stdio2", K::device, "stdio2", "", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const host::LineForm form = host::parse_line_form(c.text);
        EXPECT_EQ(form.kind, c.kind);
        EXPECT_EQ(form.text, c.text);
        EXPECT_EQ(form.path, c.path);
        EXPECT_EQ(form.host, c.host);
        EXPECT_EQ(form.port, c.port);
        EXPECT_EQ(form.fd, c.fd);
    }
}

// Flags end a LINE of either option; a flag the door does not know stops
// it before anything is opened.
TEST(LineOptions, FlagsAreTakenWithTheLineAndAnUnknownOneIsAnError) {
    const struct {
        const char* arg;
        const char* error;  // "" when the options are fine
        bool telnet, utf8;
        host::LineKind kind;
    } cases[] = {
        {"--fossil=fd:5,telnet", "", true, false, host::LineKind::descriptor},
        {"--fossil=tcp:127.0.0.1:7000,telnet,utf8", "", true, true, host::LineKind::tcp},
        {"--com2=stdio,utf8", "", false, true, host::LineKind::stdio},
        {"--com1=/dev/pts/7,utf8,telnet", "", true, true, host::LineKind::device},
        {"--fossil=fd:5,telnet,ansi",
         "--fossil=\"fd:5,telnet,ansi\": unknown line flag \"ansi\" (the flags are telnet and utf8; a path with a "
         "comma in it cannot be a line)",
         false, false, host::LineKind::descriptor},
        {"--com3=stdio,utf8,utf8", "--com3=\"stdio,utf8,utf8\": the flag \"utf8\" is given twice", false, false,
         host::LineKind::stdio},
        {"--com1=,telnet", "--com1=\",telnet\": no line before the flags", false, false, host::LineKind::stdio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        const auto r = parse({c.arg, "X.CFG"});
        EXPECT_EQ(r.error, c.error);
        if (*c.error != '\0') continue;
        const std::string_view arg = c.arg;
        const host::LineForm& form =
            arg.starts_with("--fossil") ? *r.options.fossil : r.options.com[arg[5] - '1'];
        EXPECT_EQ(form.kind, c.kind);
        EXPECT_EQ(form.telnet, c.telnet);
        EXPECT_EQ(form.utf8, c.utf8);
        EXPECT_EQ(form.text, arg.substr(arg.find('=') + 1)) << "a report names the line as written";
    }
    EXPECT_EQ(parse({"--fossil=fd:5,telnet"}).options.fossil->fd, 5);
    const std::string help = host::options_help("marquel2");
    for (const char* flag : {"  ,telnet ", "  ,utf8 "}) EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

TEST(LineOptions, EachPortIsWiredToItsInterruptLine) {
    EXPECT_EQ(machine_of(parse({"X.CFG"}).options).config.com_irqs, (std::array<int, 4>{4, 3, 4, 3}));
    const auto r = parse({"--com2-irq=5", "--com1-irq=10", "X.CFG", "5"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(machine_of(r.options).config.com_irqs, (std::array<int, 4>{10, 5, 4, 3}));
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
