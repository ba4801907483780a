// A scratch directory for one test, removed at its end, and the small
// file helpers the installation tests share.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace install_test {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/mqinstall.XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file and directory under `root`, by its path relative to it
// ("bin/marquel2"; a directory ends in "/"), with its permission bits.
inline std::map<std::string, unsigned> tree(const fs::path& root) {
    std::map<std::string, unsigned> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = fs::relative(it->path(), root).string();
        if (it->is_directory()) name += '/';
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        entries[name] = st.st_mode & 07777;
    }
    return entries;
}

// The files of the example door directory, as the tree of an installation
// holds them under `under` ("share/doc/marquel2/examples/").
inline std::map<std::string, unsigned> example_files(const std::string& under) {
    std::map<std::string, unsigned> entries;
    for (const auto& [name, mode] : tree(fs::path(SOURCE_DIR) / "examples")) {
        entries[under + name] = name.back() == '/' ? 0755 : 0644;
    }
    return entries;
}

}  // namespace install_test
