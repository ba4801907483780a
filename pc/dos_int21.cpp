// int 21h: the DOS calls the programs use (drives and directories, date and
// time, vectors, version), and the library's calls that go through it.
#include <cctype>
#include <cstring>
#include <string>

#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/host/services.h"
#include "pc/idle.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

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
    if (host.empty() || files().kind(host) != FileKind::directory) return false;
    if (drive == dos().current_drive) return files().change_dir(host);
    std::string dir;
    if (!files().dos_dir_on(drive, host, dir)) return false;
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
        idle_saw_time();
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

void install_dos_int21() { install_service(0x21, dos_int21); }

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

}  // namespace pc
