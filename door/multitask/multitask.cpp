#include "door/multitask/multitask.h"

#include <array>

#include "pc/machine.h"

uint16_t mt_host = 0;

namespace {

constexpr int host_count = 5;

bool detect_none() { return false; }

bool detect_desqview() {
    // The set-date call with DESQview's signature for a date; plain DOS
    // refuses the impossible date with AL = FFh.
    pc::Regs r;
    r.ax = 0x2B01;
    r.cx = 0x4445;
    r.dx = 0x5351;
    pc::intr(0x21, r);
    return r.al() != 0xFF;
}

bool detect_windows() {
    pc::Regs r;
    r.ax = 0x1600;
    pc::intr(0x2F, r);
    const uint8_t al = r.al();
    return al != 0x00 && al != 0x01 && al != 0x02 && al != 0x80;
}

void dos_version(uint8_t& major, uint8_t& minor) {
    pc::Regs r;
    r.ah() = 0x30;
    pc::intr(0x21, r);
    major = r.al();
    minor = r.ah();
}

bool detect_os2_20() {
    uint8_t major = 0, minor = 0;
    dos_version(major, minor);
    return major >= 20 && minor < 10;
}

bool detect_os2_21() {
    uint8_t major = 0, minor = 0;
    dos_version(major, minor);
    return major >= 20 && minor >= 10;
}

void release_none() {}

void release_desqview() {
    pc::Regs r;
    r.ax = 0x101A;  // onto DESQview's stack
    pc::intr(0x15, r);
    r.ax = 0x1000;  // pause
    pc::intr(0x15, r);
    r.ax = 0x1025;  // back to ours
    pc::intr(0x15, r);
}

void release_enhanced() {
    pc::Regs r;
    r.ax = 0x1680;
    pc::intr(0x2F, r);
}

void release_os2_halt() {
    // OS/2 traps the HLT and reads the two bytes after it as its idle
    // signal.
    static constexpr std::array<uint8_t, 2> idle_signal = {0x35, 0xCA};
    pc::Regs r;
    r.ax = 0x0001;
    r.dx = 0x0000;
    pc::enable();
    pc::hlt(r, idle_signal);
}

constexpr std::array<bool (*)(), host_count> mt_detect_table = {
    detect_none, detect_desqview, detect_windows, detect_os2_20, detect_os2_21,
};

constexpr std::array<void (*)(), host_count> mt_release_table = {
    release_none, release_desqview, release_enhanced, release_enhanced, release_os2_halt,
};

}  // namespace

int mt_detect() {
    for (int host = 1; host < host_count; ++host) {
        if (mt_detect_table[host]()) {
            mt_host = static_cast<uint16_t>(host);
            return host;
        }
    }
    return 0;
}

void mt_give_slice() {
    if (mt_host < host_count) mt_release_table[mt_host]();
}
