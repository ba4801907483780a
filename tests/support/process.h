// Runs a program to its end and collects what it printed: for the tools
// the installation tests drive (cmake, cpack, dpkg-deb, lintian, man), for
// the built programs' --help and --version, and for the programs started
// with no terminal anywhere.
#pragma once

#include <string>
#include <vector>

namespace test {

struct ProcessResult {
    int exit_code = -1;  // 128 + signal when killed; -1 when it could not start
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::vector<std::string> env;  // NAME=VALUE added to (or replacing in) the environment
    std::string cwd;               // "" = the current directory
    int timeout_ms = 120000;       // the program is killed when it runs longer
    // In a session of its own, so without a controlling terminal: as a
    // script, a cron job or a BBS with no sysop's console starts it.
    bool own_session = false;
};

// argv[0] is looked up along PATH when it has no slash. Standard input is
// /dev/null.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace test
