#include "host/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

namespace host {
namespace {

constexpr int max_link_hops = 40;  // as the kernel's ELOOP limit

// "" for a path without a directory, so names stay as relative as given.
std::string dir_of(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return {};
    return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

const char* dir_arg(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

// .mq, digits, .new: the names replacements have while they have one.
bool is_replacement_name(std::string_view name) {
    constexpr std::string_view head = ".mq", tail = ".new";
    if (name.size() <= head.size() + tail.size()) return false;
    if (name.substr(0, head.size()) != head || name.substr(name.size() - tail.size()) != tail) return false;
    for (const char c : name.substr(head.size(), name.size() - head.size() - tail.size())) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string fresh_name() {
    static std::mt19937 rng(std::random_device{}());
    return ".mq" + std::to_string(rng() % 1000000) + ".new";
}

bool same_file(int fd, const std::string& path) {
    struct stat by_fd{}, by_name{};
    return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
           by_fd.st_ino == by_name.st_ino;
}

bool lock_exclusive(int fd, bool wait) {
    while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// A named replacement in `dir`, locked by us for as long as we live.
int open_named(const std::string& dir, std::string& path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = join(dir, fresh_name());
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Until the lock is ours another writer may take the file for a
        // dead one's and remove it; then it is no longer under its name.
        if (lock_exclusive(fd, true) && same_file(fd, candidate)) {
            path = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// An unnamed file in `dir`, or -1 where the file system (or a missing
// /proc, through which it is linked in) does not allow one.
int open_unnamed(const std::string& dir) {
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    const int fd = ::open(dir_arg(dir), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // Held through the moment it has a name, so it is not taken for a
    // dead writer's then.
    if (!lock_exclusive(fd, true)) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)dir;
    return -1;
#endif
}

void sync_dir(const std::string& dir) {
    const int fd = ::open(dir_arg(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string link_target(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat st{};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char to[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), to, sizeof to - 1);
        if (n <= 0) return at;
        const std::string next(to, static_cast<std::size_t>(n));
        at = next[0] == '/' ? next : join(dir_of(at), next);
    }
    return at;  // a loop: opening it reports ELOOP
}

void remove_dead_replacements(const std::string& dir) {
    DIR* d = ::opendir(dir_arg(dir));
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        if (!is_replacement_name(e->d_name)) continue;
        const std::string path = join(dir, e->d_name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A live writer holds its file's lock; the kernel let go of a dead one's.
        if (lock_exclusive(fd, false) && same_file(fd, path)) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

bool replacement_open(const std::string& host_path, std::string_view name, pc::Replacement& out, Unnamed unnamed) {
    const std::string target = link_target(host_path);
    const std::string dir = dir_of(target);
    remove_dead_replacements(dir);
    std::string own;
    int fd = -1;
    if (!name.empty()) {
        own = join(dir, name);
        fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } else {
        if (unnamed == Unnamed::when_supported) fd = open_unnamed(dir);
        if (fd < 0) fd = open_named(dir, own);
    }
    if (fd < 0) return false;
    out = {fd, target, own};
    return true;
}

bool replacement_put_in_place(pc::Replacement& replacement) {
    if (replacement.handle < 0 || replacement.target.empty()) return false;
    const int fd = replacement.handle;
    const std::string dir = dir_of(replacement.target);
    struct stat old{};
    if (::stat(replacement.target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    std::string from = replacement.name;
    const bool unnamed = from.empty();
    if (unnamed) {
        // rename() takes names only: link the file in under one of its own
        // for the moment until the rename.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 16 && from.empty(); ++attempt) {
            const std::string candidate = join(dir, fresh_name());
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                from = candidate;
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (from.empty()) return false;
    }
    if (::rename(from.c_str(), replacement.target.c_str()) != 0) {
        if (unnamed) ::unlink(from.c_str());
        return false;
    }
    replacement.name.clear();
    sync_dir(dir);
    return true;
}

}  // namespace host
