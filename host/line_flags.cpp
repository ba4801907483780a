#include "host/line_flags.h"

namespace host {

bool split_line_flags(std::string_view text, SplitLine& split, std::string& error) {
    split = SplitLine{};
    const std::size_t comma = text.find(',');
    split.base = std::string(text.substr(0, comma));
    const std::string quoted = "\"" + std::string(text) + "\"";
    if (split.base.empty()) {
        error = quoted + ": no line before the flags";
        return false;
    }
    std::size_t at = comma;
    while (at != std::string_view::npos) {
        const std::size_t next = text.find(',', at + 1);
        const std::string_view flag = text.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        bool* field = flag == "telnet" ? &split.telnet : flag == "utf8" ? &split.utf8 : nullptr;
        if (flag.empty()) {
            error = quoted + ": an empty flag (a stray comma)";
            return false;
        }
        if (field == nullptr) {
            error = quoted + ": unknown line flag \"" + std::string(flag) +
                    "\" (the flags are telnet and utf8; a path with a comma in it cannot be a line)";
            return false;
        }
        if (*field) {
            error = quoted + ": the flag \"" + std::string(flag) + "\" is given twice";
            return false;
        }
        *field = true;
        at = next;
    }
    return true;
}

}  // namespace host
