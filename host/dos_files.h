// DOS file names on the host file system: drive map, backslashes and the
// case-insensitive lookup of each path component; the files themselves on
// host descriptors.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"
#include "pc/host/services.h"

namespace host {

class DosFiles final : public pc::FileHost {
public:
    explicit DosFiles(std::vector<DriveMap> drives = {});

    std::string map(std::string_view dos_name, bool creating) override;
    pc::FileKind kind(const std::string& host_path) override;
    int open(const std::string& host_path, pc::FileAccess access) override;
    long read(int handle, void* into, std::size_t max) override;
    std::size_t write(int handle, const void* bytes, std::size_t count) override;
    bool sync(int handle) override;
    bool close(int handle) override;
    bool remove(const std::string& host_path) override;
    bool rename(const std::string& from, const std::string& to) override;
    std::string beside(const std::string& host_path, std::string_view suffix) override;
    bool open_replacement(const std::string& host_path, std::string_view name, pc::Replacement& out) override;
    bool put_in_place(pc::Replacement& replacement) override;
    int lock(const std::string& host_path) override;
    void unlock(int handle) override;
    std::string current_dir() override;
    bool change_dir(const std::string& host_path) override;
    bool dos_dir_on(int drive, const std::string& host_path, std::string& dos_dir) override;
    std::string drive_root(int drive) override;

    // The drive whose root holds the process's directory (longest root
    // wins); C: when no mapped drive does.
    int start_drive();

private:
    std::vector<DriveMap> drives_;
};

}  // namespace host
