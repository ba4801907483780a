#include "pc/multitasker.h"

#include "pc/devices.h"
#include "pc/idle.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

MultitaskerState& state() { return machine().multitasker; }

bool is_os2(HostIdentity identity) {
    return identity == HostIdentity::os2_2000 || identity == HostIdentity::os2_2010;
}

void release_slice() {
    ++state().releases;
    idle_release();
}

void host_int21(Regs& r) {
    const MultitaskerState& s = state();
    if (s.identity == HostIdentity::desqview && r.ax == 0x2B01 && r.cx == 0x4445 && r.dx == 0x5351) {
        r.al() = 0x00;
        r.bx = 0x0252;  // DESQview 2.52
        return;
    }
    call_far(s.previous_int21, r);
}

// int 21h AH=30h as the OS/2 DOS box answers it, before DOS itself.
void os2_int21(Regs& r) {
    const MultitaskerState& s = state();
    if (r.ah() == 0x30) {
        r.al() = 20;
        r.ah() = s.identity == HostIdentity::os2_2010 ? 10 : 0;
        r.bx = 0;
        r.cx = 0;
        return;
    }
    call_far(s.previous_int21, r);
}

void multiplex_int2f(Regs& r) {
    const HostIdentity identity = state().identity;
    switch (r.ax) {
    case 0x1600:  // enhanced-mode installation check: AL=00h or 80h when absent
        if (identity == HostIdentity::windows) r.ax = 0x0A03;  // version 3.10
        break;
    case 0x1680:  // release the time slice: AL=00h when supported
        if (identity == HostIdentity::windows || is_os2(identity)) {
            release_slice();
            r.al() = 0x00;
        }
        break;
    default:
        break;  // nothing installed answers; the registers come back unchanged
    }
}

void system_int15(Regs& r) {
    if (state().identity == HostIdentity::desqview) {
        switch (r.ax) {
        case 0x101A:  // switch to DESQview's stack
        case 0x1025:  // and back
            return;
        case 0x1000:  // pause
            release_slice();
            return;
        default:
            break;
        }
    }
    r.ah() = 0x86;  // function not supported
    r.set_carry(true);
}

}  // namespace

std::optional<HostIdentity> host_identity_from_name(std::string_view name) {
    if (name == "dos") return HostIdentity::dos;
    if (name == "desqview") return HostIdentity::desqview;
    if (name == "windows") return HostIdentity::windows;
    if (name == "os2-20.00") return HostIdentity::os2_2000;
    if (name == "os2-20.10") return HostIdentity::os2_2010;
    return std::nullopt;
}

void multitasker_install(HostIdentity identity) {
    MultitaskerState& s = state();
    s.identity = identity;
    install_service(0x15, system_int15);
    install_service(0x2F, multiplex_int2f);
    if (identity == HostIdentity::desqview || is_os2(identity)) {
        s.previous_int21 = read_vector(0x21);
        install_service(0x21, identity == HostIdentity::desqview ? host_int21 : os2_int21);
    }
    // HLT waits for the next interrupt (a tick at the latest) on any host;
    // OS/2 reads AX=0001h, DX=0000h, HLT 35h CAh as its idle call.
    set_hlt_handler([](const Regs&, std::span<const uint8_t>) { release_slice(); });
}

int multitasker_releases() { return state().releases; }

}  // namespace pc
