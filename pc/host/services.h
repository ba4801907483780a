// The small interfaces through which the virtual PC reaches the host.
// host/ implements them for Linux; tests implement them in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace pc {

struct DateTime {
    int year = 1980, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The one clock of the machine: time of day, date and the timer tick.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;
    // The machine gives up the processor for up to `ms`; a manual clock may
    // move itself on here instead of anyone waiting.
    virtual void on_idle(int ms) { (void)ms; }
    // True when waiting for real time makes sense (false for a manual clock).
    virtual bool is_real() const { return true; }
    // A manual clock jumps ahead by `ms` where a real one would be waited on.
    virtual void pause(int ms) { (void)ms; }
};

// Blocking for input, and the moments at which output must be shown.
class HostWait {
public:
    virtual ~HostWait() = default;
    // Block until host input may be ready or `max_ms` passed.
    virtual void wait(int max_ms) = 0;
    // The program is about to wait, sleep, exit or hand over the terminal:
    // everything it has drawn or sent must be out now.
    virtual void flush() {}
};

// The DOS standard output and console line input of the program, while the
// screen is not taken over (start-up messages, the local log-on prompt).
class TextConsole {
public:
    virtual ~TextConsole() = default;
    // Code page 437 bytes as the program wrote them ("\n" is a line end).
    virtual void write(std::string_view cp437) = 0;
    // One line typed by the user, without its line end; false at end of input.
    virtual bool read_line(std::string& line) = 0;
};

// A file being written to take the place of another.
struct Replacement {
    std::FILE* file = nullptr;
    std::string target;  // the host file it is to replace, links followed
    std::string name;    // its own host path; empty while it has none
};

// What the DOS file services need from the host file system.
class FileHost {
public:
    virtual ~FileHost() = default;
    // Host path for a DOS file name (drive map, backslashes, case-insensitive
    // lookup of existing components). For `creating`, the last component may
    // be missing and keeps the case it was given. Empty with errno set on
    // failure (ENOENT, or EEXIST-style ambiguity reported as EINVAL).
    virtual std::string map(std::string_view dos_name, bool creating) = 0;
    // Force written data of an open file to stable storage.
    virtual bool sync(std::FILE* file) = 0;
    // The host path named like the file `host_path` stands for (symbolic
    // links followed) with `suffix` added, in that file's directory; an
    // entry there that differs only in letter case is taken instead.
    virtual std::string beside(const std::string& host_path, std::string_view suffix) = 0;
    // A new file, open for writing, that is to replace `host_path` (the file
    // it names when it is a symbolic link) in one step: in that file's
    // directory, under `name` there (created or truncated) when one is
    // given, else with no name a reader could see and none that outlasts a
    // writer who dies before putting it in place.
    virtual bool open_replacement(const std::string& host_path, std::string_view name, Replacement& out) = 0;
    // Puts a replacement whose data is on stable storage in place of its
    // target, with the target's permissions. The file stays open. On
    // failure the target is untouched.
    virtual bool put_in_place(Replacement& replacement) = 0;
    // Exclusive advisory lock on a host file, created when missing; blocks.
    // Returns a handle for unlock, or -1.
    virtual int lock(const std::string& host_path) = 0;
    virtual void unlock(int handle) = 0;
    // Current directory of the process as a host path, and changing it.
    virtual std::string current_dir() = 0;
    virtual bool change_dir(const std::string& host_path) = 0;
    // When `host_path` lies under the mapped root of `drive` (0 = A:): true,
    // with the rest of the path in DOS form ("\DOORS\MQ"; "\" for the root).
    virtual bool dos_dir_on(int drive, const std::string& host_path, std::string& dos_dir) = 0;
    // Host root directory of drive `drive` (0 = A:).
    virtual std::string drive_root(int drive) = 0;
};

// Attach the host side. The machine does not own these objects; they must
// outlive the run (or be replaced before they go).
void attach_clock(Clock* clock);
void attach_wait(HostWait* wait);
void attach_text_console(TextConsole* console);
void attach_files(FileHost* files);

Clock& clock();
HostWait* host_wait();
TextConsole* text_console();
FileHost& files();

}  // namespace pc
