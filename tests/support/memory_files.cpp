#include "tests/support/memory_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace test {
namespace {

std::vector<std::string> parts_of(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? std::string("/") : path;
}

std::string parent_of(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == 0 || cut == std::string::npos ? std::string("/") : path.substr(0, cut);
}

std::string child(const std::string& dir, std::string_view name) {
    return (dir == "/" ? std::string() : dir) + "/" + std::string(name);
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string MemoryFiles::absolute(std::string_view path) const {
    std::vector<std::string> parts;
    const bool from_root = !path.empty() && (path[0] == '/' || path[0] == '\\');
    if (!from_root) parts = parts_of(cwd_);
    for (const std::string& part : parts_of(path)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return joined(parts);
}

bool MemoryFiles::is_dir(const std::string& path) const {
    if (path == "/") return true;
    const auto it = nodes_.find(path);
    return it != nodes_.end() && it->second.directory;
}

void MemoryFiles::make_dir(std::string_view path) {
    std::string so_far;
    for (const std::string& part : parts_of(path)) {
        so_far = child(so_far.empty() ? "/" : so_far, part);
        nodes_[so_far].directory = true;
    }
}

void MemoryFiles::put(std::string_view path, std::string_view bytes) {
    const std::string full = absolute(std::string("/") + std::string(path));
    make_dir(parent_of(full));
    nodes_[full] = Node{false, std::string(bytes)};
}

bool MemoryFiles::has(std::string_view path) const {
    return nodes_.contains(absolute(std::string("/") + std::string(path)));
}

std::string MemoryFiles::bytes_of(std::string_view path) const {
    const auto it = nodes_.find(absolute(std::string("/") + std::string(path)));
    return it == nodes_.end() ? std::string() : it->second.bytes;
}

std::vector<std::string> MemoryFiles::names_in(std::string_view dir) const {
    const std::string full = absolute(std::string("/") + std::string(dir));
    std::vector<std::string> names;
    for (const auto& [path, node] : nodes_) {
        if (parent_of(path) == full && path != full) names.push_back(path.substr(path.rfind('/') + 1));
    }
    return names;
}

std::string MemoryFiles::map(std::string_view dos_name, bool creating) {
    std::string_view name = dos_name;
    // Every drive is the one root.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name.remove_prefix(2);
    if (name.empty()) return {};
    const std::vector<std::string> parts = parts_of(absolute(name));
    std::string path = "/";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!is_dir(path)) return {};
        const std::string exact = child(path, parts[k]);
        if (nodes_.contains(exact)) {
            path = exact;
            continue;
        }
        std::string found;
        for (const std::string& other : names_in(path)) {
            if (!same_ignoring_case(other, parts[k])) continue;
            if (!found.empty()) return {};  // two that differ only in case
            found = child(path, other);
        }
        if (found.empty()) {
            if (!(creating && k + 1 == parts.size())) return {};
            found = exact;
        }
        path = found;
    }
    return path;
}

pc::FileKind MemoryFiles::kind(const std::string& host_path) {
    const std::string path = absolute(host_path);
    if (is_dir(path)) return pc::FileKind::directory;
    return nodes_.contains(path) ? pc::FileKind::file : pc::FileKind::missing;
}

int MemoryFiles::add_handle(Handle handle) {
    const int number = next_handle_++;
    handles_[number] = std::move(handle);
    return number;
}

int MemoryFiles::open(const std::string& host_path, pc::FileAccess access) {
    const std::string path = absolute(host_path);
    if (is_dir(path)) return -1;
    auto it = nodes_.find(path);
    if (access == pc::FileAccess::read) {
        if (it == nodes_.end()) return -1;
        return add_handle({path, {}, 0, false});
    }
    if (!is_dir(parent_of(path))) return -1;
    Node& node = nodes_[path];
    if (access == pc::FileAccess::write) node.bytes.clear();
    return add_handle({path, {}, 0, access == pc::FileAccess::append});
}

std::string& MemoryFiles::bytes_for(Handle& handle) {
    return handle.path.empty() ? handle.detached : nodes_[handle.path].bytes;
}

long MemoryFiles::read(int handle, void* into, std::size_t max) {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return -1;
    const std::string& bytes = bytes_for(it->second);
    const std::size_t n = std::min(max, bytes.size() - std::min(bytes.size(), it->second.position));
    std::memcpy(into, bytes.data() + it->second.position, n);
    it->second.position += n;
    return static_cast<long>(n);
}

std::size_t MemoryFiles::write(int handle, const void* from, std::size_t count) {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return 0;
    std::string& bytes = bytes_for(it->second);
    std::size_t& position = it->second.position;
    if (it->second.append) position = bytes.size();
    if (bytes.size() < position + count) bytes.resize(position + count);
    std::memcpy(bytes.data() + position, from, count);
    position += count;
    return count;
}

bool MemoryFiles::remove(const std::string& host_path) {
    const std::string path = absolute(host_path);
    if (!nodes_.contains(path) || !names_in(path).empty()) return false;
    nodes_.erase(path);
    return true;
}

bool MemoryFiles::rename(const std::string& from_path, const std::string& to_path) {
    const std::string from = absolute(from_path);
    const std::string to = absolute(to_path);
    const auto it = nodes_.find(from);
    if (it == nodes_.end() || !is_dir(parent_of(to)) || is_dir(to)) return false;
    Node node = std::move(it->second);
    nodes_.erase(it);
    nodes_[to] = std::move(node);
    // What lay under a directory moves with it.
    std::map<std::string, Node> moved;
    for (auto n = nodes_.begin(); n != nodes_.end();) {
        if (n->first.starts_with(from + "/")) {
            moved[to + n->first.substr(from.size())] = std::move(n->second);
            n = nodes_.erase(n);
        } else {
            ++n;
        }
    }
    nodes_.merge(moved);
    return true;
}

std::string MemoryFiles::beside(const std::string& host_path, std::string_view suffix) {
    const std::string path = absolute(host_path);
    const std::string dir = parent_of(path);
    const std::string name = path.substr(path.rfind('/') + 1) + std::string(suffix);
    for (const std::string& other : names_in(dir)) {
        if (same_ignoring_case(other, name)) return child(dir, other);
    }
    return child(dir, name);
}

bool MemoryFiles::open_replacement(const std::string& host_path, std::string_view name, pc::Replacement& out) {
    const std::string target = absolute(host_path);
    if (!is_dir(parent_of(target))) return false;
    if (name.empty()) {
        out = {add_handle({}), target, {}};
        return true;
    }
    const std::string own = child(parent_of(target), name);
    if (is_dir(own)) return false;
    nodes_[own] = Node{};
    out = {add_handle({own, {}, 0, false}), target, own};
    return true;
}

bool MemoryFiles::put_in_place(pc::Replacement& r) {
    const auto it = handles_.find(r.handle);
    if (it == handles_.end() || is_dir(r.target)) return false;
    if (r.name.empty()) {
        nodes_[r.target] = Node{false, std::move(it->second.detached)};
    } else if (!rename(r.name, r.target)) {
        return false;
    }
    it->second.path = r.target;
    r.name.clear();
    return true;
}

int MemoryFiles::lock(const std::string& host_path) {
    const std::string path = absolute(host_path);
    if (!is_dir(parent_of(path)) || is_dir(path)) return -1;
    nodes_.try_emplace(path);
    return next_handle_++;
}

bool MemoryFiles::change_dir(const std::string& host_path) {
    const std::string path = absolute(host_path);
    if (!is_dir(path)) return false;
    cwd_ = path;
    return true;
}

bool MemoryFiles::dos_dir_on(int, const std::string& host_path, std::string& dos_dir) {
    dos_dir = absolute(host_path);
    std::replace(dos_dir.begin(), dos_dir.end(), '/', '\\');
    return true;
}

}  // namespace test
