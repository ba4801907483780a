// A writable argument vector for program entries that change their
// arguments in place, as a DOS program may.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace test {

class Args {
public:
    Args(std::initializer_list<std::string> args) : text_(args) {
        for (std::string& s : text_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    int argc() const { return static_cast<int>(pointers_.size() - 1); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> text_;
    std::vector<char*> pointers_;
};

}  // namespace test
