// The fuzzing targets: what each one makes of an input. One program is
// built per target; its name picks the row.
#pragma once

#include <string_view>

namespace fuzz {

struct Target {
    std::string_view name;
    // Runs the door on the input; may end the program.
    void (*body)(const Target& target, std::string_view input);
    // Drop-file targets: the BBS type of the configuration and the file.
    std::string_view bbs_type;
    std::string_view file_name;
};

// nullptr when there is no target of that name.
const Target* find_target(std::string_view name);

}  // namespace fuzz
