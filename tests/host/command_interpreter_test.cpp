// The host's command interpreter: run in the terminal it is given, with
// nothing else of ours, waited for, and the terminal handed over and back.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/command_interpreter.h"
#include "host/options.h"
#include "tests/support/args.h"

namespace {

namespace fs = std::filesystem;

class CommandInterpreterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[128];
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        slave_path = name;
        char pattern[] = "/tmp/mqshell.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        ::close(master);
        ::close(slave);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The terminal on the pty's slave; hand-over and take-back are noted.
    host::CommandTerminal terminal() {
        return {slave, slave, [this] { events.push_back("release"); }, [this] { events.push_back("retake"); }};
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    int master = -1, slave = -1;
    std::string slave_path;
    fs::path dir;
    std::vector<std::string> events;
};

TEST_F(CommandInterpreterTest, ACommandRunsOnTheTerminalBetweenHandOverAndTakeBack) {
    host::ShellCommandHost shell("/bin/sh", terminal());
    ASSERT_TRUE(shell.available());
    // The terminal is its stdin, stdout and stderr, and nothing else of
    // ours is open in it.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);  // inherited by default, as a caller's line descriptor is
    std::string command = "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && [ \"$(tty)\" = " + slave_path + " ] || exit 1;";
    for (const int fd : {master, slave, pipe_fds[0], pipe_fds[1]}) {
        command += " [ -e /proc/$$/fd/" + std::to_string(fd) + " ] && exit 2;";
    }
    command += " exit 3";
    EXPECT_EQ(shell.run(command), 3);
    EXPECT_EQ(events, (std::vector<std::string>{"release", "retake"}));
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

TEST_F(CommandInterpreterTest, AnInteractiveSessionReadsTheTerminalUntilExit) {
    host::ShellCommandHost shell("/bin/sh", terminal());
    const std::string typed = "cd /\nexit 6\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_EQ(shell.run(""), 6);
}

TEST_F(CommandInterpreterTest, WhatCannotRunIsNotAvailable) {
    std::ofstream(path("plain")) << "#!/bin/sh\n";
    fs::create_directory(path("directory"));
    const std::vector<std::string> shells = {path("missing"), path("plain"), path("directory"), ""};
    for (const auto& program : shells) {
        host::ShellCommandHost shell(program, terminal());
        EXPECT_FALSE(shell.available()) << program;
        EXPECT_EQ(shell.run(""), -1) << program;
    }
    host::ShellCommandHost no_terminal("/bin/sh", host::CommandTerminal{});
    EXPECT_FALSE(no_terminal.available());
    EXPECT_EQ(no_terminal.run("exit 0"), -1);
    EXPECT_TRUE(events.empty()) << "the terminal is not handed over for nothing";
}

TEST_F(CommandInterpreterTest, AProgramThatCannotBeExecutedIsNotStarted) {
    std::ofstream(path("junk")) << "\x7f" "ELF not really";
    fs::permissions(path("junk"), fs::perms::owner_all);
    host::ShellCommandHost shell(path("junk"), terminal());
    ASSERT_TRUE(shell.available());
    EXPECT_EQ(shell.run(""), -1);
    EXPECT_EQ(events, (std::vector<std::string>{"release", "retake"}));
}

// Run in a child of the test: the signals go to the process that waits.
TEST_F(CommandInterpreterTest, InterruptAndQuitMeantForTheInterpreterDoNotEndTheProgram) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        host::ShellCommandHost shell("/bin/sh", terminal());
        const int status = shell.run("kill -INT $PPID; kill -QUIT $PPID; exit 4");
        struct sigaction now {};
        ::sigaction(SIGINT, nullptr, &now);
        std::_Exit(status == 4 && now.sa_handler == SIG_DFL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The terminal as the program's controlling terminal: the interpreter gets
// the foreground while it runs, and the program has it back afterwards.
TEST_F(CommandInterpreterTest, TheInterpreterRunsInTheForegroundOfTheControllingTerminal) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setsid();
        const int fd = ::open(slave_path.c_str(), O_RDWR);  // becomes the controlling terminal
        if (fd < 0 || ::tcgetpgrp(fd) != ::getpgrp()) std::_Exit(10);
        host::ShellCommandHost shell("/bin/sh", {fd, fd, {}, {}});
        // Fields 5 and 8 of stat: the process group and the terminal's
        // foreground group.
        const int status = shell.run("set -- $(cat /proc/$$/stat); [ \"$5\" = \"$8\" ] && [ \"$5\" = $$ ] && exit 5");
        if (status != 5) std::_Exit(11);
        std::_Exit(::tcgetpgrp(fd) == ::getpgrp() ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ShellOption, NamesTheInterpreterOrIsAnError) {
    EXPECT_EQ(host::parse_options(0, nullptr).options.shell, "/bin/sh");
    test::Args good({"marquel2", "--shell=/bin/bash", "X.CFG"});
    const host::ParseResult parsed = host::parse_options(good.argc(), good.argv());
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.shell, "/bin/bash");
    EXPECT_EQ(parsed.first_program_arg, 2);
    test::Args empty({"marquel2", "--shell=", "X.CFG"});
    EXPECT_NE(host::parse_options(empty.argc(), empty.argv()).error, "");
}

}  // namespace
