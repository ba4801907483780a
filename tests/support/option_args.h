// Machine options parsed from a command line written as a list of words
// (the program name is put in front).
#pragma once

#include <string>
#include <vector>

#include "host/options.h"

namespace test {

inline host::ParseResult parse_machine_options(std::vector<std::string> args) {
    args.insert(args.begin(), "marquel2");
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    return host::parse_options(static_cast<int>(args.size()), argv.data());
}

}  // namespace test
