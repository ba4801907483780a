// Reading back the door's message data file in tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace test {

// The 35 lines of a data file, each of which must end in CR LF. False, with
// the reason in `why`, when a line has no line end or the count is not 35.
inline bool board_file_lines(const std::string& data, std::vector<std::string>& lines, std::string& why) {
    lines.clear();
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = data.find("\r\n", at);
        if (end == std::string::npos) {
            why = "a line without its line end";
            return false;
        }
        lines.push_back(data.substr(at, end - at));
        at = end + 2;
    }
    if (lines.size() != 35) {
        why = std::to_string(lines.size()) + " lines";
        return false;
    }
    return true;
}

}  // namespace test
