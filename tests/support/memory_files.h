// DOS files in memory, for tests and the fuzzing harnesses: a map from host
// paths ("/BOARD/posts.dat") to bytes, with the DOS name rules the machine
// relies on. Every drive is the one root; a name without a drive is relative
// to the current directory; "\" and "/" both separate; a component that is
// not there as written is found ignoring case (two that differ only in case
// are an error); a created file keeps the case it was given. No disk is
// touched, so a test needs no scratch directory.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/services.h"

namespace test {

class MemoryFiles final : public pc::FileHost {
public:
    // --- the test's side: paths from the root, "/" or "\" between parts ---
    // A file with exactly these bytes; its directories are made as needed.
    void put(std::string_view path, std::string_view bytes);
    void make_dir(std::string_view path);
    bool has(std::string_view path) const;  // a file or a directory, as written
    std::string bytes_of(std::string_view path) const;
    // The names in a directory, as written.
    std::vector<std::string> names_in(std::string_view dir) const;

    // --- pc::FileHost ---
    std::string map(std::string_view dos_name, bool creating) override;
    pc::FileKind kind(const std::string& host_path) override;
    int open(const std::string& host_path, pc::FileAccess access) override;
    long read(int handle, void* into, std::size_t max) override;
    std::size_t write(int handle, const void* bytes, std::size_t count) override;
    bool sync(int handle) override { return handles_.contains(handle); }
    bool close(int handle) override { return handles_.erase(handle) == 1; }
    bool remove(const std::string& host_path) override;
    bool rename(const std::string& from, const std::string& to) override;
    std::string beside(const std::string& host_path, std::string_view suffix) override;
    bool open_replacement(const std::string& host_path, std::string_view name, pc::Replacement& out) override;
    bool put_in_place(pc::Replacement& replacement) override;
    int lock(const std::string& host_path) override;
    void unlock(int) override {}
    std::string current_dir() override { return cwd_; }
    bool change_dir(const std::string& host_path) override;
    bool dos_dir_on(int drive, const std::string& host_path, std::string& dos_dir) override;
    std::string drive_root(int) override { return "/"; }

private:
    struct Node {
        bool directory = false;
        std::string bytes;
    };
    struct Handle {
        std::string path;      // empty: a replacement with no name yet
        std::string detached;  // the bytes of such a replacement
        std::size_t position = 0;
        bool append = false;
    };
    // `path` from the current directory (or the root) with "." and ".."
    // taken out; no look-up.
    std::string absolute(std::string_view path) const;
    bool is_dir(const std::string& path) const;
    std::string& bytes_for(Handle& handle);
    int add_handle(Handle handle);

    std::map<std::string, Node> nodes_;  // by path as written; the root is implicit
    std::map<int, Handle> handles_;
    int next_handle_ = 3;
    std::string cwd_ = "/";
};

}  // namespace test
