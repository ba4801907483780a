/*
 * Copies a name and overwrites its control characters in the copy.
 */
#include "door/call/caller_name.h"

std::string safe_name(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
        if (name_control(c)) c = name_stand_in;
    }
    return name;
}
