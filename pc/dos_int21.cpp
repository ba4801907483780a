// int 21h (the DOS calls the programs use), int 1Ah and the BIOS tick word,
// and the C run-time's console, delay and exit services.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/boot.h"
#include "pc/clock.h"
#include "pc/console_devices.h"
#include "pc/dos.h"
#include "pc/exec.h"
#include "pc/format.h"
#include "pc/host_api.h"
#include "pc/serial_devices.h"

namespace pc {
namespace {

constexpr uint16_t bda_segment = 0x0040;
constexpr uint16_t bda_ticks = 0x006C;
constexpr uint16_t bda_midnight = 0x0070;
constexpr int drive_count = 26;
constexpr std::size_t max_exit_handlers = 32;

struct DosState {
    uint8_t version_major = 6;
    uint8_t version_minor = 22;
    int current_drive = 2;
    std::array<std::string, drive_count> dirs;  // current directory of each other drive
    int64_t date_offset_days = 0;               // set-date on a clock we cannot set
    int64_t last_day = -1;
    int64_t last_stamp = -1;  // time of day (hundredths) of the last tick-word update
    int last_date = 0;
    std::vector<ExitHandler> exit_handlers;
    std::vector<void (*)()> shutdown_steps;
    void (*stdout_route)(std::string_view) = nullptr;
};

DosState& dos() {
    static DosState state;
    return state;
}

int64_t today_days(const DateTime& t) { return days_from_date(t.year, t.month, t.day) + dos().date_offset_days; }

void refresh_tick_word() {
    const DateTime now = clock().now();
    DosState& d = dos();
    // Called at every machine entry; most find the clock where it was.
    const int64_t stamp = static_cast<int64_t>(seconds_of_day(now)) * 100 + now.hundredths;
    const int date = now.year * 10000 + now.month * 100 + now.day;
    if (stamp == d.last_stamp && date == d.last_date) return;
    d.last_stamp = stamp;
    d.last_date = date;
    const int64_t day = today_days(now);
    if (d.last_day >= 0 && day != d.last_day) pokeb(bda_segment, bda_midnight, 1);
    d.last_day = day;
    const uint32_t ticks = ticks_at(now);
    pokew(bda_segment, bda_ticks, static_cast<uint16_t>(ticks));
    pokew(bda_segment, bda_ticks + 2, static_cast<uint16_t>(ticks >> 16));
}

// The poller at every machine entry. A real clock is looked at only every
// few entries: reading it costs more than the rest of an entry, and a few
// microseconds of lag are nothing against a 55 ms tick.
void update_tick_word() {
    static unsigned entries = 0;
    if (clock().is_real() && ++entries % 16 != 0) return;
    refresh_tick_word();
}

void bios_int1a(Regs& r) {
    if (r.ah() != 0x00) return;
    refresh_tick_word();
    r.cx = peekw(bda_segment, bda_ticks + 2);
    r.dx = peekw(bda_segment, bda_ticks);
    r.al() = peekb(bda_segment, bda_midnight);
    pokeb(bda_segment, bda_midnight, 0);
}

std::string drive_prefix(int drive) { return std::string(1, static_cast<char>('A' + drive)) + ":"; }

// The current directory of `drive` in DOS form, "\" for the root.
std::string current_dir_of(int drive) {
    DosState& d = dos();
    if (drive == d.current_drive) {
        std::string dir;
        if (files().dos_dir_on(drive, files().current_dir(), dir)) return dir;
    }
    return d.dirs[drive].empty() ? std::string("\\") : d.dirs[drive];
}

// A DOS path with its drive made explicit where the name alone would not
// say which root or directory it is relative to.
std::string qualify(std::string_view path, int& drive) {
    DosState& d = dos();
    drive = d.current_drive;
    std::string rest(path);
    bool explicit_drive = false;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        drive = std::toupper(static_cast<unsigned char>(rest[0])) - 'A';
        rest.erase(0, 2);
        explicit_drive = true;
    }
    const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (absolute) return drive_prefix(drive) + rest;
    if (drive == d.current_drive) return rest;  // relative to the process's directory
    (void)explicit_drive;
    std::string base = current_dir_of(drive);
    if (base.back() != '\\') base += '\\';
    return drive_prefix(drive) + base + rest;
}

bool change_dir(std::string_view path) {
    int drive = 0;
    const std::string full = qualify(path, drive);
    const std::string host = files().map(full, false);
    std::error_code ec;
    if (host.empty() || !std::filesystem::is_directory(host, ec)) return false;
    if (drive == dos().current_drive) return files().change_dir(host);
    std::string dir;
    if (!files().dos_dir_on(drive, std::filesystem::absolute(host, ec).string(), dir)) return false;
    dos().dirs[drive] = dir;
    return true;
}

void select_drive(int drive) {
    DosState& d = dos();
    if (drive < 0 || drive >= drive_count || drive == d.current_drive) return;
    const std::string target = files().map(drive_prefix(drive) + current_dir_of(drive), false);
    const std::string host = target.empty() ? files().drive_root(drive) : target;
    d.dirs[d.current_drive] = current_dir_of(d.current_drive);
    if (files().change_dir(host)) d.current_drive = drive;
}

void dos_int21(Regs& r) {
    DosState& d = dos();
    r.set_carry(false);
    switch (r.ah()) {
    case 0x0E:  // select disk
        select_drive(r.dl());
        r.al() = drive_count;
        break;
    case 0x19:  // current disk
        r.al() = static_cast<uint8_t>(d.current_drive);
        break;
    case 0x25:  // set interrupt vector
        write_vector(r.al(), FarPtr{r.ds, r.dx});
        break;
    case 0x2A: {  // get date
        const DateTime now = clock().now();
        int y = 0, m = 0, day = 0;
        date_from_days(today_days(now), y, m, day);
        r.cx = static_cast<uint16_t>(y);
        r.dh() = static_cast<uint8_t>(m);
        r.dl() = static_cast<uint8_t>(day);
        r.al() = static_cast<uint8_t>(day_of_week(y, m, day));
        break;
    }
    case 0x2B: {  // set date: an impossible date is refused and changes nothing
        if (!valid_date(r.cx, r.dh(), r.dl())) {
            r.al() = 0xFF;
            break;
        }
        const DateTime now = clock().now();
        d.date_offset_days = days_from_date(r.cx, r.dh(), r.dl()) - days_from_date(now.year, now.month, now.day);
        d.last_day = -1;
        d.last_stamp = -1;
        r.al() = 0x00;
        break;
    }
    case 0x2C: {  // get time
        const DateTime now = clock().now();
        r.ch() = static_cast<uint8_t>(now.hour);
        r.cl() = static_cast<uint8_t>(now.minute);
        r.dh() = static_cast<uint8_t>(now.second);
        r.dl() = static_cast<uint8_t>(now.hundredths);
        break;
    }
    case 0x30:  // version
        r.al() = d.version_major;
        r.ah() = d.version_minor;
        r.bx = 0;
        r.cx = 0;
        break;
    case 0x35: {  // get interrupt vector
        const FarPtr v = read_vector(r.al());
        r.es = v.seg;
        r.bx = v.off;
        break;
    }
    case 0x3B:  // change directory, DS:DX
        if (r.buffer == nullptr || !change_dir(r.buffer)) {
            r.ax = 3;  // path not found
            r.set_carry(true);
        }
        break;
    case 0x47: {  // current directory, DS:SI, 64 bytes
        const int drive = r.dl() == 0 ? d.current_drive : r.dl() - 1;
        if (drive < 0 || drive >= drive_count || r.buffer == nullptr) {
            r.ax = 0x0F;  // invalid drive
            r.set_carry(true);
            break;
        }
        std::string dir = current_dir_of(drive);
        if (!dir.empty() && dir[0] == '\\') dir.erase(0, 1);
        if (dir.size() > 63) dir.resize(63);
        std::memcpy(r.buffer, dir.c_str(), dir.size() + 1);
        r.ax = 0x0100;
        break;
    }
    default:
        r.ax = 1;  // invalid function
        r.set_carry(true);
        break;
    }
}

}  // namespace

void boot(const MachineConfig& config) {
    machine_reset();
    dos_reset();
    DosState& d = dos();
    d.version_major = config.dos_major;
    d.version_minor = config.dos_minor;
    d.current_drive = config.start_drive;
    add_poller(update_tick_word);
    refresh_tick_word();
    install_service(0x1A, bios_int1a);
    install_service(0x21, dos_int21);
    install_serial_devices(config);
    install_console_devices(config);
    install_exec_service(config.environment);
}

void dos_reset() {
    DosState& d = dos();
    d = DosState{};
}

FarPtr dos_get_vector(uint8_t n) {
    Regs r;
    r.ah() = 0x35;
    r.al() = n;
    intr(0x21, r);
    return FarPtr{r.es, r.bx};
}

void dos_set_vector(uint8_t n, FarPtr handler) {
    Regs r;
    r.ah() = 0x25;
    r.al() = n;
    r.ds = handler.seg;
    r.dx = handler.off;
    intr(0x21, r);
}

DosDate dos_get_date() {
    Regs r;
    r.ah() = 0x2A;
    intr(0x21, r);
    return DosDate{r.cx, r.dh(), r.dl(), r.al()};
}

bool dos_set_date(int year, int month, int day) {
    Regs r;
    r.ah() = 0x2B;
    r.cx = static_cast<uint16_t>(year);
    r.dh() = static_cast<uint8_t>(month);
    r.dl() = static_cast<uint8_t>(day);
    intr(0x21, r);
    return r.al() == 0;
}

DosTime dos_get_time() {
    Regs r;
    r.ah() = 0x2C;
    intr(0x21, r);
    return DosTime{r.ch(), r.cl(), r.dh(), r.dl()};
}

int dos_get_drive() {
    Regs r;
    r.ah() = 0x19;
    intr(0x21, r);
    return r.al();
}

void dos_set_drive(int drive) {
    Regs r;
    r.ah() = 0x0E;
    r.dl() = static_cast<uint8_t>(drive);
    intr(0x21, r);
}

bool dos_get_cur_dir(int drive, std::string& dir) {
    char buffer[64] = {};
    Regs r;
    r.ah() = 0x47;
    r.dl() = static_cast<uint8_t>(drive);
    r.buffer = buffer;
    intr(0x21, r);
    if (r.carry()) return false;
    dir = buffer;
    return true;
}

bool dos_change_dir(std::string_view path) {
    std::string copy(path);
    Regs r;
    r.ah() = 0x3B;
    r.buffer = copy.data();
    intr(0x21, r);
    return !r.carry();
}

int dos_device_info(int handle) {
    Regs r;
    r.ax = 0x4400;
    r.bx = static_cast<uint16_t>(handle);
    intr(0x21, r);
    return r.carry() ? -1 : r.dx;
}

uint32_t bios_ticks() {
    Regs r;
    r.ah() = 0x00;
    intr(0x1A, r);
    return (static_cast<uint32_t>(r.cx) << 16) | r.dx;
}

void dos_write(std::string_view text) {
    DosState& d = dos();
    if (d.stdout_route != nullptr) {
        d.stdout_route(text);
    } else if (TextConsole* console = text_console()) {
        console->write(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

int dos_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text;
    const bool ok = vformat(text, format, args);
    va_end(args);
    if (!ok) return -1;
    dos_write(text);
    return static_cast<int>(text.size());
}

bool dos_read_line(char* buffer, int size) {
    if (size <= 0) return false;
    buffer[0] = '\0';
    TextConsole* console = text_console();
    if (HostWait* wait = host_wait()) wait->flush();
    std::string line;
    if (console == nullptr || !console->read_line(line)) return false;
    note_activity();
    const std::size_t keep = std::min(line.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, line.data(), keep);
    buffer[keep] = '\0';
    return true;
}

void set_stdout_route(void (*route)(std::string_view)) { dos().stdout_route = route; }

void delay(int ms) {
    if (ms <= 0) return;
    if (HostWait* wait = host_wait()) wait->flush();
    Clock& c = clock();
    if (!c.is_real()) {
        c.pause(ms);
        machine_entry();
        return;
    }
    auto ms_now = [&] {
        const DateTime t = c.now();
        return static_cast<int64_t>(seconds_of_day(t)) * 1000 + t.hundredths * 10;
    };
    const int64_t start = ms_now();
    for (;;) {
        int64_t elapsed = ms_now() - start;
        if (elapsed < 0) elapsed += 86'400'000;
        if (elapsed >= ms) break;
        const int64_t left = ms - elapsed;
        if (HostWait* wait = host_wait()) {
            wait->wait(static_cast<int>(std::min<int64_t>(left, 55)));
        }
        machine_entry();
    }
}

bool dos_atexit(ExitHandler handler) {
    DosState& d = dos();
    if (d.exit_handlers.size() >= max_exit_handlers) return false;
    d.exit_handlers.push_back(handler);
    return true;
}

void add_shutdown_step(void (*step)()) { dos().shutdown_steps.push_back(step); }

namespace {
// Outside DosState: a reboot between runs keeps the harness's route.
void (*exit_route)(int) = nullptr;
}  // namespace

void set_exit_route(void (*route)(int code)) { exit_route = route; }

void dos_exit(int code) {
    DosState& d = dos();
    // Taken off the list before each runs, so an exit from inside a handler
    // goes on with the rest instead of starting over.
    while (!d.exit_handlers.empty()) {
        const ExitHandler handler = d.exit_handlers.back();
        d.exit_handlers.pop_back();
        handler();
    }
    if (HostWait* wait = host_wait()) wait->flush();
    while (!d.shutdown_steps.empty()) {
        const auto step = d.shutdown_steps.back();
        d.shutdown_steps.pop_back();
        step();
    }
    if (exit_route != nullptr) exit_route(code);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace pc
