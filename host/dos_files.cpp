/*
 * Turns DOS file names into host paths and carries out file operations on them with POSIX calls. A
 * name goes through map first, which picks the drive's root and finds each component whatever its
 * letter case; the resulting host path is what the other operations take. dos_dir_on and
 * start_drive work the other way, from a host directory to a DOS one, by comparing paths as text.
 * Failures come back as false, -1, an empty string or a short count.
 */
#include "host/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "host/file_replacement.h"

namespace host {
namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat st{};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // entry.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The entry of `dir` named `name`: exactly as written when that exists,
// else the one entry that matches apart from letter case. Empty with errno
// ENOENT when there is none, EINVAL when several match.
std::string find_entry(const std::string& dir, const std::string& name) {
    // An exact match wins without a scan: where README and Readme both exist, README is found,
    // while readme matches two entries and fails.
    const std::string exact = join(dir, name);
    if (exists(exact)) return exact;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
        // Whatever kept the directory from opening is reported as ENOENT, the value on which map
        // and beside may fall back to the name as given.
        errno = ENOENT;
        return {};
    }
    std::string found;
    int matches = 0;
    while (const dirent* e = ::readdir(d)) {
        if (same_ignoring_case(e->d_name, name)) {
            found = e->d_name;
            ++matches;
        }
    }
    ::closedir(d);
    if (matches == 0) {
        errno = ENOENT;
        return {};
    }
    if (matches > 1) {
        errno = EINVAL;
        return {};
    }
    return join(dir, found);
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    return join(cwd, path);
}

// "/a/b/../c/." -> "/a/c"; purely textual.
std::string normalise(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        const std::size_t j = path.find('/', i);
        const std::string part = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (part == "..") {
            // A ".." with nothing left to remove is dropped, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (j == std::string::npos) break;
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

}  // namespace

DosFiles::DosFiles(std::vector<DriveMap> drives) : drives_(std::move(drives)) {}

std::string DosFiles::drive_root(int drive) {
    // The first entry for a drive wins; an unmapped drive, or one with an empty root, gets the
    // host's "/".
    for (const auto& d : drives_) {
        if (d.drive == drive) return d.root.empty() ? std::string("/") : d.root;
    }
    return "/";
}

// Follows the name one component at a time, taking each as the disk spells it. With C: on /dos
// holding only a directory "data", "C:\Data\new.txt" becomes "/dos/data/new.txt" when creating,
// and otherwise an empty string with ENOENT.
std::string DosFiles::map(std::string_view dos_name, bool creating) {
    std::string name(dos_name);
    std::string base;  // "" = relative to the process's directory
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        // Drives count from 0 for A, so "c:" looks up drive 2.
        base = drive_root(std::toupper(static_cast<unsigned char>(name[0])) - 'A');
        name.erase(0, 2);
    }
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    if (!name.empty() && name[0] == '/') {
        if (base.empty()) base = "/";
    } else if (!base.empty()) {
        // A drive without a directory: relative to that drive's root.
    }
    if (name.empty() && base.empty()) {
        errno = ENOENT;
        return {};
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= name.size()) {
        const std::size_t j = name.find('/', i);
        std::string part = name.substr(i, j == std::string::npos ? std::string::npos : j - i);
        // Dropping empty parts absorbs leading, doubled and trailing slashes, so "C:\X" and "C:X"
        // name the same file.
        if (!part.empty()) parts.push_back(std::move(part));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    std::string path = base;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        if (part == "." || part == "..") {
            // Left in the path for the kernel, which resolves ".." from the directory really
            // reached, through symbolic links too; normalise works on text alone.
            path = join(path.empty() ? "." : path, part);
            continue;
        }
        std::string next = find_entry(path, part);
        if (next.empty()) {
            const bool last = k + 1 == parts.size();
            // Only a missing last component may be new. An ambiguous one (EINVAL) is refused even
            // when creating, so errno must reach this test as find_entry left it.
            if (!(creating && last && errno == ENOENT)) return {};
            next = join(path, part);
        }
        path = next;
    }
    return path.empty() ? std::string(".") : path;
}

pc::FileKind DosFiles::kind(const std::string& host_path) {
    struct stat st{};
    if (::stat(host_path.c_str(), &st) != 0) return pc::FileKind::missing;
    if (S_ISREG(st.st_mode)) return pc::FileKind::file;
    if (S_ISDIR(st.st_mode)) return pc::FileKind::directory;
    return pc::FileKind::other;
}

int DosFiles::open(const std::string& host_path, pc::FileAccess access) {
    int flags = O_CLOEXEC;
    switch (access) {
    case pc::FileAccess::read: flags |= O_RDONLY; break;
    case pc::FileAccess::write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case pc::FileAccess::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    }
    const int fd = ::open(host_path.c_str(), flags, 0666);
    if (fd < 0) return -1;
    struct stat st{};
    // The host lets a directory be opened for reading, so it is turned away here. errno is set
    // after close, which could change it.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

long DosFiles::read(int handle, void* into, std::size_t max) {
    for (;;) {
        // Gives 0 at the end of the file and -1 on an error; a signal only repeats the call.
        const ssize_t n = ::read(handle, into, max);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

std::size_t DosFiles::write(int handle, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const char*>(bytes);
    std::size_t done = 0;
    // Continues after a partial write: if 60 of 100 bytes are taken, the next call offers the
    // other 40. A result below count means that writing stopped early.
    while (done < count) {
        const ssize_t n = ::write(handle, from + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool DosFiles::sync(int handle) { return handle >= 0 && ::fsync(handle) == 0; }

// Not repeated after EINTR: Linux has released the descriptor by then, and its number may already
// belong to another file.
bool DosFiles::close(int handle) { return handle >= 0 && ::close(handle) == 0; }

bool DosFiles::remove(const std::string& host_path) { return ::remove(host_path.c_str()) == 0; }

bool DosFiles::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string DosFiles::beside(const std::string& host_path, std::string_view suffix) {
    const std::string target = link_target(host_path);
    const std::size_t cut = target.rfind('/');
    // For a file directly under the root the slash itself is kept, since an empty dir would mean
    // the current directory.
    const std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut == 0 ? 1 : cut);
    const std::string name = target.substr(cut == std::string::npos ? 0 : cut + 1) + std::string(suffix);
    // An existing entry that differs only in case is reused; several such entries leave the result
    // empty.
    std::string found = find_entry(dir, name);
    if (found.empty() && errno == ENOENT) found = join(dir, name);
    return found;
}

bool DosFiles::open_replacement(const std::string& host_path, std::string_view name, pc::Replacement& out) {
    return replacement_open(host_path, name, out);
}

bool DosFiles::put_in_place(pc::Replacement& replacement) { return replacement_put_in_place(replacement); }

int DosFiles::lock(const std::string& host_path) {
    int fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Nodes running as other users may own the lock file; flock needs no
    // write access.
    if (fd < 0) fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Waits until the holder lets go. The lock belongs to this open descriptor, so a second lock
    // on the same file, even from this process, waits for the first to reach unlock.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

void DosFiles::unlock(int handle) {
    if (handle < 0) return;
    ::flock(handle, LOCK_UN);
    ::close(handle);
}

std::string DosFiles::current_dir() {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return "/";
    return cwd;
}

bool DosFiles::change_dir(const std::string& host_path) { return ::chdir(host_path.c_str()) == 0; }

bool DosFiles::dos_dir_on(int drive, const std::string& host_path, std::string& dos_dir) {
    const std::string root = normalise(absolute(drive_root(drive)));
    const std::string path = normalise(absolute(host_path));
    std::string rest;
    // "/" already ends in the slash that the prefix test below looks for after the root, so it
    // needs its own case.
    if (root == "/") {
        rest = path;
    } else if (path == root) {
        rest = "/";
    } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
        rest = path.substr(root.size());
    } else {
        return false;
    }
    for (char& c : rest) {
        if (c == '/') c = '\\';
    }
    dos_dir = rest;
    return true;
}

int DosFiles::start_drive() {
    const std::string cwd = current_dir();
    // Drive 2, C:, is the answer when no mapped root holds the current directory.
    int best = 2;
    std::size_t best_len = 0;
    for (const auto& d : drives_) {
        std::string dir;
        const std::size_t len = normalise(absolute(d.root)).size();
        // The deepest root wins: with C: on /dos and D: on /dos/games, starting in /dos/games/x
        // compares lengths 4 and 10 and picks D:. On a tie the earlier entry stays.
        if (dos_dir_on(d.drive, cwd, dir) && len > best_len) {
            best = d.drive;
            best_len = len;
        }
    }
    return best;
}

}  // namespace host
