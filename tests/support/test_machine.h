// A virtual PC wired to memory for unit tests: the manual clock, a console
// that records output and replays typed lines, and DOS files in a scratch
// directory that becomes the current directory, or in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "host/dos_files.h"
#include "pc/host/boot.h"
#include "pc/host/services.h"
#include "pc/host/manual_clock.h"
#include "tests/support/memory_files.h"
#include "tests/support/memory_host.h"

namespace test {

// Base fixture: a fresh machine per test in its own scratch directory.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test's DOS files in memory from now on, not in the scratch
    // directory (which stays the process's directory): nothing touches the
    // disk. The helpers below follow.
    void use_memory_files();
    // Creates a file in the test's files with exactly these bytes.
    void write_file(const std::string& relative, std::string_view bytes);
    void make_dir(const std::string& relative);
    std::string read_file(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Drive maps for this test's DOS names (call before using files).
    void map_drives(std::vector<host::DriveMap> drives);

    std::filesystem::path dir;  // scratch directory, also the process's cwd
    pc::ManualClock clock;
    MemoryConsole console;
    NoWait no_wait;
    std::unique_ptr<host::DosFiles> files;
    std::unique_ptr<MemoryFiles> memory_files;  // set by use_memory_files

private:
    std::filesystem::path old_cwd_;
};

struct ChildResult {
    int exit_code = -1;     // -1 when it did not exit normally
    int signal = 0;
    std::string output;     // what it wrote to DOS standard output, raw CP437
};

// Runs `body` in a forked child whose DOS standard output is captured
// (through the console of the fixture that is current in the child). If
// `body` returns, the child exits with code 250.
ChildResult run_in_child(const std::function<void()>& body);

}  // namespace test
