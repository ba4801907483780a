// The virtual PC: memory, interrupt vectors, the I/O port bus and the entry
// point at which the host is polled and hardware interrupts are delivered.
//
// Programs use the free functions below the way a DOS compiler's dos.h is
// used. Devices in pc/ claim ports, install ROM services and register pollers
// through pc/devices.h; host/ binds the machine to Linux through the
// services of pc/host/services.h.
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

// In line, as a program's own loads and stores are: a program reads the
// BIOS data area for every character it draws. A read of the BIOS tick
// count or midnight flag (0040:006C-0070) tells the machine the program
// watches the time (the idle release lasts until the next tick).
namespace memory_detail {
extern uint8_t* const bytes;  // memory_size bytes
inline constexpr uint32_t tick_word_first = 0x46C, tick_word_bytes = 5;
void saw_tick_word();
}  // namespace memory_detail

inline uint8_t peekb(uint16_t seg, uint16_t off) {
    const uint32_t at = linear(seg, off);
    if (at - memory_detail::tick_word_first < memory_detail::tick_word_bytes) memory_detail::saw_tick_word();
    return memory_detail::bytes[at];
}

inline void pokeb(uint16_t seg, uint16_t off, uint8_t value) { memory_detail::bytes[linear(seg, off)] = value; }

// Little-endian; the second byte wraps within the segment.
inline uint16_t peekw(uint16_t seg, uint16_t off) {
    const uint32_t at = linear(seg, off);
    const uint32_t next = linear(seg, static_cast<uint16_t>(off + 1));
    if (at + 1 - memory_detail::tick_word_first < memory_detail::tick_word_bytes + 1) memory_detail::saw_tick_word();
    return static_cast<uint16_t>(memory_detail::bytes[at] | (memory_detail::bytes[next] << 8));
}

inline void pokew(uint16_t seg, uint16_t off, uint16_t value) {
    memory_detail::bytes[linear(seg, off)] = static_cast<uint8_t>(value);
    memory_detail::bytes[linear(seg, static_cast<uint16_t>(off + 1))] = static_cast<uint8_t>(value >> 8);
}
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

}  // namespace pc
