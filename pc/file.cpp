#include "pc/file.h"

#include <cstdarg>
#include <string>
#include <utility>

#include "pc/devices.h"
#include "pc/format.h"
#include "pc/host/services.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr int ctrl_z = 0x1A;
constexpr int end_of_file = -1;  // what getc returns at the end (EOF)
// Reads ahead and writes gather in blocks of this size, so that a program
// reading a byte at a time does not call the host for each.
constexpr std::size_t block = 4096;

FileAccess access_of(OpenMode mode) {
    switch (mode) {
    case OpenMode::read_text:
    case OpenMode::read_binary: return FileAccess::read;
    case OpenMode::write_text:
    case OpenMode::write_binary: return FileAccess::write;
    case OpenMode::append_text: return FileAccess::append;
    }
    return FileAccess::read;
}

bool is_text(OpenMode mode) {
    return mode == OpenMode::read_text || mode == OpenMode::write_text || mode == OpenMode::append_text;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        buffer_ = std::move(other.buffer_);
        other.buffer_.clear();
        taken_ = std::exchange(other.taken_, 0);
        writing_ = other.writing_;
        text_ = other.text_;
        eof_ = other.eof_;
        failed_ = other.failed_;
        path_ = std::move(other.path_);
        replaces_ = std::move(other.replaces_);
    }
    return *this;
}

File::~File() { close(); }

File File::open(std::string_view dos_name, OpenMode mode) {
    machine_entry();
    File f;
    const FileAccess access = access_of(mode);
    const std::string host = files().map(dos_name, access != FileAccess::read);
    if (host.empty()) return f;
    f.handle_ = files().open(host, access);
    if (f.handle_ < 0) return f;
    f.writing_ = access != FileAccess::read;
    f.text_ = is_text(mode);
    f.path_ = host;
    return f;
}

File File::create_beside(std::string_view dos_name, OpenMode mode, std::string_view name) {
    machine_entry();
    File f;
    const std::string target = files().map(dos_name, true);
    if (target.empty()) return f;
    Replacement r;
    if (!files().open_replacement(target, name, r)) return f;
    f.handle_ = r.handle;
    f.writing_ = true;
    f.text_ = is_text(mode);
    f.path_ = std::move(r.name);
    f.replaces_ = std::move(r.target);
    return f;
}

bool File::fill() {
    buffer_.resize(block);
    const long n = files().read(handle_, buffer_.data(), block);
    buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    taken_ = 0;
    return n > 0;
}

int File::peek_byte() {
    if (taken_ == buffer_.size() && !fill()) return end_of_file;
    return static_cast<unsigned char>(buffer_[taken_]);
}

int File::next_byte() {
    const int c = peek_byte();
    if (c != end_of_file) ++taken_;
    return c;
}

int File::getc() {
    if (handle_ < 0 || writing_ || eof_) return end_of_file;
    const int c = next_byte();
    if (c == end_of_file) {
        eof_ = true;
        return end_of_file;
    }
    if (!text_) return c;
    if (c == ctrl_z) {
        eof_ = true;
        return end_of_file;
    }
    if (c == '\r' && peek_byte() == '\n') {
        ++taken_;
        return '\n';
    }
    return c;
}

bool File::gets(char* buffer, int size) {
    if (handle_ < 0 || size <= 0) return false;
    int n = 0;
    while (n < size - 1) {
        const int c = getc();
        if (c == end_of_file) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n > 0;
}

std::size_t File::read(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t n = 0;
    while (n < count) {
        const int c = getc();
        if (c == end_of_file) break;
        out[n++] = static_cast<unsigned char>(c);
    }
    return n;
}

bool File::flush_out() {
    if (handle_ < 0 || !writing_) return true;
    const std::size_t written = buffer_.empty() ? 0 : files().write(handle_, buffer_.data(), buffer_.size());
    const bool ok = written == buffer_.size();
    buffer_.clear();
    if (!ok) failed_ = true;
    return ok;
}

std::size_t File::write(const void* data, std::size_t count) {
    if (handle_ < 0 || !writing_) return 0;
    const auto* in = static_cast<const char*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        if (text_ && in[i] == '\n') buffer_ += '\r';
        buffer_ += in[i];
    }
    if (buffer_.size() >= block && !flush_out()) return 0;
    return count;
}

bool File::puts(std::string_view text) { return write(text.data(), text.size()) == text.size(); }

int File::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text;
    const bool ok = vformat(text, format, args);
    va_end(args);
    if (!ok) {
        failed_ = true;
        return -1;
    }
    return puts(text) ? static_cast<int>(text.size()) : -1;
}

bool File::sync() {
    if (handle_ < 0) return false;
    flush_out();
    if (!files().sync(handle_)) failed_ = true;
    return !failed_;
}

bool File::close() {
    if (handle_ < 0) return false;
    flush_out();
    const bool closed = files().close(handle_);
    handle_ = -1;
    buffer_.clear();
    taken_ = 0;
    const bool ok = closed && !failed_;
    failed_ = false;
    eof_ = false;
    return ok;
}

bool File::replace() {
    if (handle_ < 0 || replaces_.empty()) return false;
    if (!sync()) {
        discard();
        return false;
    }
    Replacement r{handle_, replaces_, path_};
    if (!files().put_in_place(r)) {
        discard();
        return false;
    }
    // It is the file it replaced now: nothing of it may be discarded.
    path_.clear();
    replaces_.clear();
    close();  // the data went to disk at the sync
    return true;
}

void File::discard() {
    // What was not yet written is not wanted either.
    if (writing_) buffer_.clear();
    close();
    replaces_.clear();
    if (path_.empty()) return;
    files().remove(path_);
    path_.clear();
}

bool file_exists(std::string_view dos_name) {
    machine_entry();
    const std::string host = files().map(dos_name, false);
    return !host.empty() && files().kind(host) == FileKind::file;
}

bool file_remove(std::string_view dos_name) {
    machine_entry();
    const std::string host = files().map(dos_name, false);
    return !host.empty() && files().remove(host);
}

bool file_rename(std::string_view from, std::string_view to) {
    machine_entry();
    const std::string source = files().map(from, false);
    if (source.empty() || !files().map(to, false).empty()) return false;
    const std::string target = files().map(to, true);
    return !target.empty() && files().rename(source, target);
}

FileLock::FileLock(std::string_view dos_name) {
    machine_entry();
    const std::string host = files().map(dos_name, true);
    if (!host.empty()) handle_ = files().lock(host);
}

FileLock FileLock::beside(std::string_view dos_name, std::string_view suffix) {
    machine_entry();
    FileLock lock;
    const std::string host = files().map(dos_name, true);
    if (host.empty()) return lock;
    const std::string path = files().beside(host, suffix);
    if (!path.empty()) lock.handle_ = files().lock(path);
    return lock;
}

FileLock::~FileLock() {
    if (handle_ >= 0) files().unlock(handle_);
}

}  // namespace pc
