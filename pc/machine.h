// The virtual PC: memory, interrupt vectors, the I/O port bus and the entry
// point at which the host is polled and hardware interrupts are delivered.
//
// Programs use the free functions below the way a DOS compiler's dos.h is
// used. Devices in pc/ claim ports, install ROM services and register pollers;
// host/ binds the machine to Linux through the services of pc/host/services.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "pc/regs.h"

namespace pc {

// ---- memory ------------------------------------------------------------

inline constexpr uint32_t memory_size = 0x100000;  // 1 MiB real-mode space

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return ((static_cast<uint32_t>(seg) << 4) + off) & (memory_size - 1);
}

struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;
    constexpr uint32_t addr() const { return linear(seg, off); }
    constexpr bool operator==(const FarPtr&) const = default;
};

uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peekw(uint16_t seg, uint16_t off);  // little-endian
void pokew(uint16_t seg, uint16_t off, uint16_t value);
// Direct access for block transfers (video memory, the BIOS data area).
// `count` bytes from seg:off must not cross the end of memory.
uint8_t* mem_ptr(uint16_t seg, uint16_t off, std::size_t count);

// ---- CPU -----------------------------------------------------------------

// A program's own interrupt handler (what a DOS compiler's `interrupt`
// function is). It runs with interrupts disabled and returns with IRET.
using IsrFn = void (*)();
// A ROM, DOS or driver service entered through a software interrupt.
using ServiceFn = std::function<void(Regs&)>;

void disable();                 // CLI
void enable();                  // STI
bool interrupts_enabled();

// Software interrupt: runs whatever the vector points at.
void intr(uint8_t n, Regs& r);
// A far call into the code at `at`, as a chained handler calls the one it
// replaced (the entry point already ran for the interrupt that led here).
void call_far(FarPtr at, Regs& r);

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);

// Raw access to the interrupt vector table at 0000:0000 (DOS programs go
// through int 21h AH=25h/35h, see dos.h).
FarPtr read_vector(uint8_t n);
void write_vector(uint8_t n, FarPtr target);

// The address of a program's interrupt handler, to be put into a vector.
// The same function always gets the same address.
FarPtr far_fn(IsrFn fn);

// HLT with the registers as they stand and the bytes that follow it in the
// instruction stream (OS/2's idle signal is AX = 0001h, DX = 0000h and HLT
// followed by 35h CAh).
void hlt(const Regs& r, std::span<const uint8_t> following);

// ---- the machine's own side (devices in pc/, the host, tests) -----------

struct PortHandler {
    std::function<uint8_t(uint16_t port)> read;
    std::function<void(uint16_t port, uint8_t value)> write;
};
// Claim ports first..last for a device; later claims of the same ports win.
void claim_ports(uint16_t first, uint16_t last, PortHandler handler);

// Code at a fixed address: its entry bytes are stored in memory there and a
// software interrupt whose vector points at it runs `service`.
void install_code(FarPtr at, std::span<const uint8_t> entry_bytes, ServiceFn service);
// A ROM BIOS or DOS service for interrupt n: code in the ROM segment, vector
// pointed at it.
FarPtr install_service(uint8_t n, ServiceFn service);

// Called at every machine entry point, before the program's access proceeds:
// take what the host has ready (without blocking) and update device state.
void add_poller(std::function<void()> poll);
// The interrupt controller's acknowledge cycle: the vector of the highest
// pending unmasked request, marked in service; or -1 when none is pending.
void set_interrupt_source(std::function<int()> acknowledge);
// Listeners for a HLT (the multitasking-host identity traps the OS/2 form).
void set_hlt_handler(std::function<void(const Regs&, std::span<const uint8_t>)> handler);

// The machine entry point: poll the host, then deliver pending hardware
// interrupts while interrupts are enabled. Port access, software interrupts,
// idle calls and console polls call it first.
void machine_entry();

// The program gives up the processor (idle release, empty-poll throttling):
// show what the screen holds, then block the host until input is ready or
// `max_ms` have passed. With a manual clock nothing blocks.
void machine_idle(int max_ms);

// A program poll found nothing (no key, no byte). After a run of these the
// machine sleeps a little so that busy loops do not burn a core.
void note_empty_poll();
// Input arrived or the program did real work: reset the empty-poll count.
void note_activity();

// Forget every device, vector, poller and byte of memory. Tests and the
// host boot code call this before installing the devices.
void machine_reset();

}  // namespace pc
