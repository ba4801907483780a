// Everything the virtual PC needs from the host, in one place: the
// interfaces host/ implements for Linux (tests implement them in memory)
// and the one record, HostServices, that names each service. The machine is
// handed that record at boot (pc/host/boot.h) and reaches the host through
// it alone: no device, DOS service or run-time function in pc/ touches a
// host file, process or stream any other way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/line_handoff.h"

namespace pc {

// --- time ---------------------------------------------------------------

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

// --- the sysop's side ---------------------------------------------------

// The DOS standard output and console line input of the program, while the
// screen is not taken over (start-up messages, the local log-on prompt).
// The host decides where it goes: the sysop's terminal, or stderr when
// there is none.
class TextConsole {
public:
    virtual ~TextConsole() = default;
    // Code page 437 bytes as the program wrote them ("\n" is a line end).
    virtual void write(std::string_view cp437) = 0;
    // One line typed by the user, without its line end; false at end of input.
    virtual bool read_line(std::string& line) = 0;
};

// The sysop's screen: video memory drawn on a terminal, and the speaker.
class ScreenHost {
public:
    virtual ~ScreenHost() = default;
    // The program began to draw or to read keys: the host terminal becomes
    // the PC's screen and keyboard from now on.
    virtual void take_over() = 0;
    // Called at every machine entry: show a frame if one is due, take in
    // what the keyboard sent. Must be cheap when nothing is due.
    virtual void poll() {}
    // A tone on the speaker, or BEL through the video teletype.
    virtual void bell() {}
};

class KeyboardHost {
public:
    virtual ~KeyboardHost() = default;
    // The next key typed, as a BIOS key code (scan code << 8 | character
    // code), without blocking. `asked`: the program is reading the keyboard
    // right now, so the host should look at its input even if it did so a
    // moment ago.
    virtual bool next_key(uint16_t& code, bool asked) = 0;
};

// The host's command interpreter behind COMMAND.COM, run in the sysop's
// terminal.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    // Whether it can be started now (its program exists and may be run,
    // and there is a terminal for it).
    virtual bool available() = 0;
    // Runs it and waits until it ends: `command` empty for an interactive
    // session, otherwise one command line to carry out (COMMAND.COM /C).
    // Its exit status 0-255, or -1 when it could not be started.
    virtual int run(std::string_view command) = 0;
};

// --- files --------------------------------------------------------------

// What a host path names.
enum class FileKind { missing, file, directory, other };

// How a file is opened: `write` creates or truncates, `append` creates
// when missing and writes at the end.
enum class FileAccess { read, write, append };

// A file being written to take the place of another.
struct Replacement {
    int handle = -1;     // open for writing, as from FileHost::open
    std::string target;  // the host file it is to replace, links followed
    std::string name;    // its own host path; empty while it has none
};

// The host file system as the DOS file services see it. Host paths are the
// host's own; the machine gets them from map() and never builds one itself.
class FileHost {
public:
    virtual ~FileHost() = default;
    // Host path for a DOS file name (drive map, backslashes, case-insensitive
    // lookup of existing components). For `creating`, the last component may
    // be missing and keeps the case it was given. Empty on failure.
    virtual std::string map(std::string_view dos_name, bool creating) = 0;
    virtual FileKind kind(const std::string& host_path) = 0;

    // A handle (0 or more) on an open file, or -1. A directory is refused.
    virtual int open(const std::string& host_path, FileAccess access) = 0;
    // Up to `max` bytes; 0 at the end of the file, -1 on an error.
    virtual long read(int handle, void* into, std::size_t max) = 0;
    // The bytes written (all of them unless an error stopped it).
    virtual std::size_t write(int handle, const void* bytes, std::size_t count) = 0;
    // Force written data to stable storage.
    virtual bool sync(int handle) = 0;
    // False when the close reported an error (data may be lost).
    virtual bool close(int handle) = 0;
    virtual bool remove(const std::string& host_path) = 0;
    // A file that `to` names already is replaced (DOS refuses that; the
    // machine checks first).
    virtual bool rename(const std::string& from, const std::string& to) = 0;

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
    // When `host_path` (relative to the current directory, or absolute)
    // lies under the mapped root of `drive` (0 = A:): true, with the rest of
    // the path in DOS form ("\DOORS\MQ"; "\" for the root).
    virtual bool dos_dir_on(int drive, const std::string& host_path, std::string& dos_dir) = 0;
    // Host root directory of drive `drive` (0 = A:).
    virtual std::string drive_root(int drive) = 0;
};

// --- the caller's lines -------------------------------------------------

enum class Parity : uint8_t { none, odd, even, mark, space };

struct LineFormat {
    int data_bits = 8;  // 5 to 8
    Parity parity = Parity::none;
    int stop_bits = 1;  // 1 or 2
    constexpr bool operator==(const LineFormat&) const = default;
};

// The modem's outputs as the PC receives them.
struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
    constexpr bool operator==(const ModemLines&) const = default;
};

// A caller's line as the machine's serial devices (the UARTs, the FOSSIL
// driver) see it: a byte stream with modem lines. host/ binds it to a
// serial device, a pty, a socket or stdio.
class Line {
public:
    virtual ~Line() = default;

    // The program opened the port (first access, or a FOSSIL initialise).
    // False when the host side cannot be opened; the line has reported why.
    // Once it failed, later calls fail at once without a new report.
    virtual bool open() = 0;
    virtual bool is_open() const = 0;

    // Up to `max` received bytes without blocking; 0 when none are ready. A
    // host line may put off looking at its descriptor for a moment to keep
    // the machine's entry points cheap, so 0 is not "nothing arrived".
    virtual std::size_t read(uint8_t* into, std::size_t max) = 0;
    // Takes bytes for sending; returns how many it took (fewer, or 0, while
    // the host cannot take more).
    virtual std::size_t write(const uint8_t* bytes, std::size_t count) = 0;
    // Whether write would take a byte now.
    virtual bool can_write() = 0;
    // `fresh`: the program is reading the modem status right now, so a line
    // with real modem lines asks the device; otherwise the last answer will do.
    virtual ModemLines modem_lines(bool fresh) = 0;

    virtual void set_speed(uint32_t bits_per_second) = 0;
    virtual void set_format(const LineFormat& format) = 0;
    virtual void set_modem_control(bool dtr, bool rts) = 0;
};

// Binds a line the BBS left open in the process, descriptor `handle`, to
// port `port` (0 = COM1) as a line of `comm_type`, at the program's request
// (the int 14h extension of pc/line_handoff.h). A host that takes the line
// sets the record's `fossil` to it and answers ok; the machine then loads
// its FOSSIL driver for it (unless one is loaded).
using LineHandoff = std::function<LineHandoffStatus(uint8_t comm_type, uint16_t handle, uint16_t port)>;

// --- the record ---------------------------------------------------------

// Every service the machine uses. The machine does not own them; they must
// outlive the run. A service left out is absent, as on a PC without it.
struct HostServices {
    Clock* clock = nullptr;          // none: time stands still
    HostWait* wait = nullptr;        // none: waiting returns at once
    TextConsole* console = nullptr;  // none: standard output is lost, nothing is typed
    FileHost* files = nullptr;       // none: no file can be found or made
    ScreenHost* screen = nullptr;    // none: nobody sees the screen
    KeyboardHost* keyboard = nullptr;  // none: no key is ever typed
    CommandHost* commands = nullptr;   // none: COMMAND.COM cannot be run
    std::array<Line*, 4> com{};        // the caller line on COM1-COM4; none: nothing attached
    Line* fossil = nullptr;            // a FOSSIL driver serving this line answers int 14h
    LineHandoff line_handoff;          // none: no line can be handed over
    // Ends the process once the program's exit handlers and the shutdown
    // steps ran; must not return (a test harness may unwind instead).
    void (*end)(int code) = nullptr;
};

// The record the running machine was booted with (an empty one before
// boot). The host layer fills it once, before boot; a test may swap a
// service on a running machine. In line: the machine asks for a service
// on paths a program takes for every character.
namespace host_services_detail {
extern HostServices* bound;  // by boot
HostServices& stand_in();
}  // namespace host_services_detail
inline HostServices& host_services() {
    HostServices* bound = host_services_detail::bound;
    return bound != nullptr ? *bound : host_services_detail::stand_in();
}

// Host clean-up that must follow the program's own exit handlers
// (restoring the terminal, flushing lines). Run in reverse order of adding.
void add_shutdown_step(void (*step)());

// The machine's own shorthand for the services (absent ones stand in as
// described above).
Clock& clock();
FileHost& files();
inline HostWait* host_wait() { return host_services().wait; }
inline TextConsole* text_console() { return host_services().console; }
inline ScreenHost* screen_host() { return host_services().screen; }
inline KeyboardHost* keyboard_host() { return host_services().keyboard; }

}  // namespace pc
