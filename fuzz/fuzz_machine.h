// One fuzzing run of the door on a fresh virtual PC: the manual clock, a
// console in memory, a scripted caller line on each COM port, a local
// keyboard that ends the program when it waits for a key nobody will type,
// and DOS files in memory, emptied before each run. The program's own end (dos_exit, start-up errors included) is an
// ordinary end of the run, not a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "tests/support/memory_host.h"
#include "tests/support/scripted_line.h"

namespace fuzz {

// The exit code with which the program ends when it waits for a key and the
// run has none left to type.
inline constexpr int waited_for_key = 251;

// What a run can reach while its body runs.
struct Run {
    test::ScriptedLine com[4];     // COM1-COM4
    test::MemoryConsole console;   // DOS standard output, typed lines
    std::deque<uint16_t> keys;     // BIOS key codes the sysop types, in turn
};

// The run in progress.
Run& run();

// Files in the DOS current directory, byte for byte.
void write_file(const std::string& name, std::string_view bytes);
std::string read_file(const std::string& name);

// A remote caller on COM1 at 2400 bit/s with ANSI, set up as call start-up
// leaves it: console ready, port open and set, status line drawn.
void remote_call();

// Empties the files, puts the door's state back to a fresh
// start's, boots the machine and runs `body`, which may end the program. A
// body that returns ends the program too, so the exit handlers always run.
void run_once(void (*body)(std::string_view input), std::string_view input);

// An invariant of the door does not hold: prints why and aborts, which the
// fuzzer reports as a crash with the input that caused it.
[[noreturn]] void broken(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fuzz
