// The C run-time's files on DOS names: text mode (CR LF written for "\n",
// CR LF or LF read as "\n", Ctrl-Z ends the file) and binary mode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace pc {

enum class OpenMode {
    read_text,     // "r"
    write_text,    // "w": created or truncated
    append_text,   // "a": created when missing
    read_binary,   // "rb"
    write_binary,  // "wb"
};

class File {
public:
    File() = default;
    File(File&& other) noexcept { *this = std::move(other); }
    File& operator=(File&&) noexcept;
    ~File();

    static File open(std::string_view dos_name, OpenMode mode);
    // A new file, open for writing in `mode`, that replace() puts in place
    // of `dos_name` in one step; through a symbolic link, in place of the
    // file the link names, so the link stays. It lies beside that file:
    // under `name` when one is given (created or truncated), else unseen
    // until replace(), and gone with a writer that dies first.
    static File create_beside(std::string_view dos_name, OpenMode mode, std::string_view name = {});

    bool is_open() const { return handle_ >= 0; }
    explicit operator bool() const { return is_open(); }

    // fgets: at most size - 1 characters, up to and including "\n", then a
    // NUL. False when nothing could be read (end of file or error).
    bool gets(char* buffer, int size);
    int getc();  // EOF (-1) at the end
    std::size_t read(void* buffer, std::size_t count);

    bool puts(std::string_view text);
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::size_t write(const void* data, std::size_t count);

    // Flush and force the data to stable storage.
    bool sync();
    // Close; false when any write or the close itself failed.
    bool close();
    // For a file from create_beside: flush, force to stable storage, put it
    // in place and close it. False when any of that failed; the file it was
    // to replace is then as it was, and the new one is gone.
    bool replace();
    // Close (when still open) and delete the file: a replacement made by
    // create_beside that is not going to be used.
    void discard();

    // The file's host name; empty for a replacement that has none yet.
    const std::string& host_path() const { return path_; }

private:
    // One raw byte, or EOF; peek leaves it to be read again.
    int next_byte();
    int peek_byte();
    bool fill();
    bool flush_out();

    int handle_ = -1;    // the host's file handle
    std::string buffer_;  // bytes read ahead, or bytes not yet written
    std::size_t taken_ = 0;  // how much of a read-ahead buffer is used up
    bool writing_ = false;  // opened for writing (a file is read or written, never both)
    bool text_ = false;
    bool eof_ = false;   // Ctrl-Z seen, or the end reached
    bool failed_ = false;
    std::string path_;
    std::string replaces_;  // host file a replacement is for, links followed
};

bool file_exists(std::string_view dos_name);   // a regular file
bool file_remove(std::string_view dos_name);
bool file_rename(std::string_view from, std::string_view to);  // DOS: fails if `to` exists

// An exclusive lock held while the object lives, on the file `dos_name`
// (created when missing). Waits for other holders.
class FileLock {
public:
    FileLock() = default;
    explicit FileLock(std::string_view dos_name);
    // The lock on the file named like the one `dos_name` stands for with
    // `suffix` added, beside it: through a symbolic link, beside the file
    // the link names, so that every name for one file shares one lock.
    static FileLock beside(std::string_view dos_name, std::string_view suffix);
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock();
    bool held() const { return handle_ >= 0; }

private:
    int handle_ = -1;
};

}  // namespace pc
