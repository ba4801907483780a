// The DOS standard output and console line input on a host terminal (or
// any descriptors) while the screen is not taken over.
#pragma once

#include "pc/host/services.h"

namespace host {

class TextConsole final : public pc::TextConsole {
public:
    TextConsole(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
    void write(std::string_view cp437) override;
    bool read_line(std::string& line) override;

private:
    int in_fd_;
    int out_fd_;
};

}  // namespace host
