// The host side of the virtual PC in memory, with no test framework: a
// console that records output and replays typed lines, and a wait that
// returns at once. Shared by the unit tests and the fuzzing harnesses.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "pc/host/services.h"

namespace test {

class MemoryConsole final : public pc::TextConsole {
public:
    void write(std::string_view cp437) override { output += cp437; }
    bool read_line(std::string& line) override {
        if (typed.empty()) return false;
        line = typed.front();
        typed.pop_front();
        return true;
    }
    std::string output;
    std::deque<std::string> typed;
};

class NoWait final : public pc::HostWait {
public:
    void wait(int) override {}
};

}  // namespace test
