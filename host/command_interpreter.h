// The host's command interpreter behind COMMAND.COM: a program (--shell,
// default /bin/sh) run in the sysop's terminal while the program waits.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pc/host/services.h"

namespace host {

// The terminal the interpreter runs in: its descriptors become the
// interpreter's stdin, stdout and stderr. `release` hands the terminal to
// it (normal mode, cursor visible) and `retake` takes it back.
struct CommandTerminal {
    int in_fd = -1;  // -1: there is no terminal, and no interpreter can run
    int out_fd = -1;
    std::function<void()> release;
    std::function<void()> retake;
};

class ShellCommandHost final : public pc::CommandHost {
public:
    ShellCommandHost(std::string shell, CommandTerminal terminal);

    // The shell is an executable file and there is a terminal for it.
    bool available() override;
    // The child gets only the terminal (no other descriptor of ours, so
    // not the caller's line). On our controlling terminal it runs in its
    // own process group, in the foreground when we were; on another
    // terminal in a session of its own with that terminal as its
    // controlling terminal where Linux allows, so that a shell has job
    // control. Meanwhile the program ignores the terminal's interrupt and
    // quit signals.
    int run(std::string_view command) override;

private:
    std::string shell_;
    CommandTerminal terminal_;
};

}  // namespace host
