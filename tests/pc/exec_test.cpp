// Starting programs: which names the exec service runs, what it reports,
// the command tail, and the run-time's search along PATH.
#include <functional>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/exec.h"
#include "pc/machine.h"
#include "tests/support/test_machine.h"

namespace {

// Plays the host's command interpreter: it records what it is asked to run and answers with a
// status the test picks. The predicate receives the running number of the ask, so a test can let
// the search along PATH succeed at a chosen place.
class FakeInterpreter final : public pc::CommandHost {
public:
    bool available() override {
        // Counted before the predicate is called, so the first ask is number 1.
        ++asked;
        return is_available(asked);
    }
    int run(std::string_view command) override {
        commands.emplace_back(command);
        // Runs inside the exec call, once the command is recorded, so a test can look at the
        // machine at the moment of handover.
        if (during_run) during_run();
        return status;
    }
    std::function<bool(int ask)> is_available = [](int) { return true; };
    int asked = 0;
    // What run returns: a program's return code, or -1 for an interpreter that could not be
    // started.
    int status = 0;
    std::vector<std::string> commands;
    std::function<void()> during_run;
};

class CountingWait final : public pc::HostWait {
public:
    void wait(int) override {}
    void flush() override { ++flushes; }
    int flushes = 0;
};

class ExecTest : public test::MachineTest {
protected:
    void SetUp() override {
        test::MachineTest::SetUp();
        // Drive numbers count from 0 for A:, so 2 makes C: the test's own directory.
        map_drives({{2, dir.string()}});
        pc::host_services().commands = &interpreter;
    }
    void TearDown() override {
        // The services hold a plain pointer to a fixture member, so it is cleared before that
        // member is destroyed.
        pc::host_services().commands = nullptr;
        test::MachineTest::TearDown();
    }
    // Boots again with these variables as the environment; the services go in as they stand, so
    // the interpreter set up above stays in use.
    void boot_with(std::vector<std::string> environment) {
        pc::MachineConfig config;
        config.environment = std::move(environment);
        pc::boot(config, pc::host_services());
    }
    FakeInterpreter interpreter;
};

TEST_F(ExecTest, CommandComRunsTheInterpreterAndItsReturnCodeIsReadOnce) {
    interpreter.status = 3;
    EXPECT_EQ(pc::dos_exec("COMMAND.COM", ""), 0);
    EXPECT_EQ(interpreter.commands, std::vector<std::string>{""});
    EXPECT_EQ(pc::dos_exec_return_code(), 3);
    // Reading the code clears it, so the second read gives 0 and not 3 again.
    EXPECT_EQ(pc::dos_exec_return_code(), 0);
}

// COMMAND.COM needs no file of its own, but a directory named with it must exist: SUB does, NOSUCH
// does not. Other programs are looked up as files, and even one that is found is refused as a bad
// format.
TEST_F(ExecTest, WhichNamesRun) {
    write_file("SUB/GAME.EXE", "MZ");
    struct Case {
        const char* name;
        int error;  // 0: the interpreter ran
    } cases[] = {
        {"COMMAND.COM", 0},
        {"command.com", 0},
        {"C:\\COMMAND.COM", 0},
        {"C:COMMAND.COM", 0},
        {"sub\\COMMAND.COM", 0},
        {"C:\\SUB\\command.com", 0},
        {"C:\\NOSUCH\\COMMAND.COM", pc::dos_error_path_not_found},
        {"COMMAND.EXE", pc::dos_error_file_not_found},
        {"SUB\\GAME.EXE", pc::dos_error_bad_format},
        {"SUB\\MISSING.EXE", pc::dos_error_file_not_found},
        {"", pc::dos_error_file_not_found},
    };
    for (const Case& c : cases) {
        // Emptied for each row so the size below counts this call alone.
        interpreter.commands.clear();
        EXPECT_EQ(pc::dos_exec(c.name, ""), c.error) << c.name;
        EXPECT_EQ(interpreter.commands.size(), c.error == 0 ? 1u : 0u) << c.name;
    }
}

// Covers an interpreter that says it is unavailable and then none installed at all; both give the
// same error.
TEST_F(ExecTest, NoInterpreterToRunIsFileNotFound) {
    interpreter.is_available = [](int) { return false; };
    EXPECT_EQ(pc::dos_exec("COMMAND.COM", ""), pc::dos_error_file_not_found);
    EXPECT_TRUE(interpreter.commands.empty());
    pc::host_services().commands = nullptr;
    EXPECT_EQ(pc::dos_exec("COMMAND.COM", ""), pc::dos_error_file_not_found);
}

TEST_F(ExecTest, AnInterpreterThatCannotBeStartedIsOutOfMemory) {
    // A negative status is no return code: the exec call itself fails with it.
    interpreter.status = -1;
    EXPECT_EQ(pc::dos_exec("COMMAND.COM", ""), pc::dos_error_no_memory);
}

// Goes through the interrupt, as a program would: a refused subfunction sets carry, puts error 1
// in AX and starts nothing.
TEST_F(ExecTest, OnlyLoadAndExecuteIsOffered) {
    char name[] = "COMMAND.COM";
    pc::Regs r;
    r.ax = 0x4B03;  // load overlay
    r.buffer = name;
    pc::intr(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 1);
    EXPECT_TRUE(interpreter.commands.empty());
}

// Only /C, in either case, carries a command; other tails start an interactive session, seen as an
// empty command. In "  /c   dir a b" the blanks before and after the switch are dropped and those
// inside the command are kept.
TEST_F(ExecTest, TheCommandTailChoosesAnInteractiveSessionOrOneCommand) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"/C echo hi", "echo hi"}, {"  /c   dir a b", "dir a b"}, {"/K x", ""}, {"x", ""},
    };
    for (const auto& [tail, command] : cases) {
        interpreter.commands.clear();
        EXPECT_EQ(pc::dos_exec("COMMAND.COM", tail), 0) << tail;
        EXPECT_EQ(interpreter.commands, std::vector<std::string>{command}) << tail;
    }
    // The loop leaves its last command behind, which would hide that a bare /C starts nothing.
    interpreter.commands.clear();
    EXPECT_EQ(pc::dos_exec("COMMAND.COM", "/C"), 0);
    EXPECT_TRUE(interpreter.commands.empty()) << "nothing to carry out";
}

TEST_F(ExecTest, WhatWasDrawnIsOutBeforeTheTerminalIsHandedOver) {
    CountingWait wait;
    pc::host_services().wait = &wait;
    // Stays -1 if the interpreter is never run, so the check below fails in that case too.
    int flushes_at_run = -1;
    interpreter.during_run = [&] { flushes_at_run = wait.flushes; };
    EXPECT_EQ(pc::dos_exec("COMMAND.COM", ""), 0);
    EXPECT_GE(flushes_at_run, 1);
    // The wait object is local, so the fixture's own is put back before it goes out of scope.
    pc::host_services().wait = &no_wait;
}

TEST_F(ExecTest, TheEnvironmentIsTheMachines) {
    boot_with({"PATH=C:\\DOS;C:\\", "Prompt=$p$g"});
    EXPECT_EQ(pc::crt_getenv("PATH"), "C:\\DOS;C:\\");
    // The variable was given as "Prompt", so lookup ignores the case of the name.
    EXPECT_EQ(pc::crt_getenv("PROMPT"), "$p$g");
    EXPECT_EQ(pc::crt_getenv("COMSPEC"), std::nullopt);
}

TEST_F(ExecTest, SpawnFindsCommandComInTheCurrentDirectory) {
    boot_with({"PATH=C:\\A"});
    interpreter.status = 7;
    EXPECT_EQ(pc::crt_spawnlp("COMMAND.COM", ""), 7);
    // One ask is enough: the current directory comes before the directories of PATH.
    EXPECT_EQ(interpreter.asked, 1);
}

TEST_F(ExecTest, SpawnGoesAlongPathUntilTheProgramIsFound) {
    // The files named x serve only to make the directories A and B exist.
    write_file("A/x", "");
    write_file("B/x", "");
    boot_with({"PATH=C:\\NOSUCH;;C:\\A;C:\\B\\"});
    interpreter.status = 5;
    // Found at the third place asked: the current directory, NOSUCH (which
    // does not exist, so nothing is asked), A, then B.
    interpreter.is_available = [](int ask) { return ask >= 3; };
    EXPECT_EQ(pc::crt_spawnlp("COMMAND.COM", ""), 5);
    EXPECT_EQ(interpreter.asked, 3);
}

TEST_F(ExecTest, SpawnFailsWhenNothingAlongPathRuns) {
    write_file("A/x", "");
    boot_with({"PATH=C:\\A;C:\\NOSUCH"});
    interpreter.is_available = [](int) { return false; };
    EXPECT_EQ(pc::crt_spawnlp("COMMAND.COM", ""), -1);
    EXPECT_EQ(interpreter.asked, 2);  // the current directory and A
    boot_with({});
    // The count runs on across a boot, so it is reset; without PATH only the current directory is
    // asked.
    interpreter.asked = 0;
    EXPECT_EQ(pc::crt_spawnlp("COMMAND.COM", ""), -1);
    EXPECT_EQ(interpreter.asked, 1);
}

TEST_F(ExecTest, SpawnOfANameWithADirectoryLooksNowhereElse) {
    write_file("A/x", "");
    boot_with({"PATH=C:\\A"});
    EXPECT_EQ(pc::crt_spawnlp("C:\\NOSUCH\\COMMAND.COM", ""), -1);
    // The missing directory ends the search before the interpreter is asked, and A is not tried
    // although it exists.
    EXPECT_EQ(interpreter.asked, 0);
    EXPECT_TRUE(interpreter.commands.empty());
}

TEST_F(ExecTest, SpawnStopsAtAProgramThatCannotBeRun) {
    write_file("GAME.EXE", "MZ");
    write_file("A/GAME.EXE", "MZ");
    boot_with({"PATH=C:\\A"});
    EXPECT_EQ(pc::crt_spawnlp("GAME.EXE", ""), -1);
    // The spawn reports a bare -1, so the direct call shows the reason: the file is found but
    // cannot be run.
    EXPECT_EQ(pc::dos_exec("GAME.EXE", ""), pc::dos_error_bad_format);
}

}  // namespace
