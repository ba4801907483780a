#include "host/line_flags.h"

namespace host {

bool parse_line_spec(std::string_view text, LineSpec& spec, std::string& error) {
    spec = LineSpec{};
    const std::size_t comma = text.find(',');
    spec.base = std::string(text.substr(0, comma));
    const std::string quoted = "\"" + std::string(text) + "\"";
    if (spec.base.empty()) {
        error = quoted + ": no line before the flags";
        return false;
    }
    std::size_t at = comma;
    while (at != std::string_view::npos) {
        const std::size_t next = text.find(',', at + 1);
        const std::string_view flag = text.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        bool* field = flag == "telnet" ? &spec.telnet : flag == "utf8" ? &spec.utf8 : nullptr;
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
