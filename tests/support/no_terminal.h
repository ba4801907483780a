// Starting a built program the way a script, a cron job or a BBS without a
// sysop's console does: no terminal anywhere.
#pragma once

#include <string>
#include <vector>

namespace test {

struct DetachedRun {
    int exit_code = -1;  // -1: it did not end in time (it is killed then) or was killed
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs argv[0] (a path) in `cwd` in a session of its own (so without a
// controlling terminal), standard input from /dev/null, standard output and
// error into pipes; waits at most `timeout_ms` for it to end.
DetachedRun run_without_terminal(const std::vector<std::string>& argv, const std::string& cwd, int timeout_ms);

}  // namespace test
