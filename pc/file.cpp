#include "pc/file.h"

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <utility>

#include "pc/format.h"
#include "pc/host/services.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr int ctrl_z = 0x1A;

const char* fopen_mode(OpenMode mode) {
    switch (mode) {
    case OpenMode::read_text:
    case OpenMode::read_binary: return "rb";
    case OpenMode::write_text:
    case OpenMode::write_binary: return "wb";
    case OpenMode::append_text: return "ab";
    }
    return "rb";
}

bool creates(OpenMode mode) {
    return mode == OpenMode::write_text || mode == OpenMode::write_binary || mode == OpenMode::append_text;
}

bool is_text(OpenMode mode) {
    return mode == OpenMode::read_text || mode == OpenMode::write_text || mode == OpenMode::append_text;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fp_ = std::exchange(other.fp_, nullptr);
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
    const std::string host = files().map(dos_name, creates(mode));
    if (host.empty()) return f;
    std::error_code ec;
    if (std::filesystem::is_directory(host, ec)) {
        errno = EISDIR;
        return f;
    }
    f.fp_ = std::fopen(host.c_str(), fopen_mode(mode));
    if (f.fp_ == nullptr) return f;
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
    f.fp_ = r.file;
    f.text_ = is_text(mode);
    f.path_ = std::move(r.name);
    f.replaces_ = std::move(r.target);
    return f;
}

int File::getc() {
    if (fp_ == nullptr || eof_) return EOF;
    int c = std::getc(fp_);
    if (c == EOF) {
        eof_ = true;
        return EOF;
    }
    if (!text_) return c;
    if (c == ctrl_z) {
        eof_ = true;
        return EOF;
    }
    if (c == '\r') {
        const int next = std::getc(fp_);
        if (next == '\n') return '\n';
        if (next != EOF) std::ungetc(next, fp_);
    }
    return c;
}

bool File::gets(char* buffer, int size) {
    if (fp_ == nullptr || size <= 0) return false;
    int n = 0;
    while (n < size - 1) {
        const int c = getc();
        if (c == EOF) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n > 0;
}

std::size_t File::read(void* buffer, std::size_t count) {
    if (fp_ == nullptr) return 0;
    if (!text_) return std::fread(buffer, 1, count, fp_);
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t n = 0;
    while (n < count) {
        const int c = getc();
        if (c == EOF) break;
        out[n++] = static_cast<unsigned char>(c);
    }
    return n;
}

std::size_t File::write(const void* data, std::size_t count) {
    if (fp_ == nullptr) return 0;
    const auto* in = static_cast<const unsigned char*>(data);
    if (!text_) {
        const std::size_t n = std::fwrite(in, 1, count, fp_);
        if (n != count) failed_ = true;
        return n;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (in[i] == '\n' && std::fputc('\r', fp_) == EOF) {
            failed_ = true;
            return i;
        }
        if (std::fputc(in[i], fp_) == EOF) {
            failed_ = true;
            return i;
        }
    }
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
    if (fp_ == nullptr) return false;
    if (std::fflush(fp_) != 0) failed_ = true;
    if (!files().sync(fp_)) failed_ = true;
    return !failed_;
}

bool File::close() {
    if (fp_ == nullptr) return false;
    const bool closed = std::fclose(fp_) == 0;
    fp_ = nullptr;
    const bool ok = closed && !failed_;
    failed_ = false;
    eof_ = false;
    return ok;
}

bool File::replace() {
    if (fp_ == nullptr || replaces_.empty()) return false;
    Replacement r{fp_, replaces_, path_};
    if (!sync() || !files().put_in_place(r)) {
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
    close();
    replaces_.clear();
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    path_.clear();
}

bool file_exists(std::string_view dos_name) {
    machine_entry();
    const std::string host = files().map(dos_name, false);
    std::error_code ec;
    return !host.empty() && std::filesystem::is_regular_file(host, ec);
}

bool file_remove(std::string_view dos_name) {
    machine_entry();
    const std::string host = files().map(dos_name, false);
    std::error_code ec;
    return !host.empty() && std::filesystem::remove(host, ec) && !ec;
}

bool file_rename(std::string_view from, std::string_view to) {
    machine_entry();
    const std::string source = files().map(from, false);
    if (source.empty() || !files().map(to, false).empty()) return false;
    const std::string target = files().map(to, true);
    if (target.empty()) return false;
    std::error_code ec;
    std::filesystem::rename(source, target, ec);
    return !ec;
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
