// The machine record: memory, the processor's side and every device's
// state, as one object that boot resets in place. Only pc/ includes this
// (tools/layers.txt); a program reaches the machine through machine.h and
// the BIOS and DOS calls, the host through pc/host/.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "pc/devices.h"
#include "pc/dos_state.h"
#include "pc/fossil_state.h"
#include "pc/idle.h"
#include "pc/keyboard_state.h"
#include "pc/machine.h"
#include "pc/multitasker_state.h"
#include "pc/pic_state.h"
#include "pc/speaker_state.h"
#include "pc/uart_state.h"
#include "pc/video_state.h"

namespace pc {

// What runs at a far address: a ROM, DOS or driver service, or a program's
// interrupt handler.
struct CodeEntry {
    ServiceFn service;
    void (*service_direct)(Regs&) = nullptr;  // `service`, when it is a plain function
    IsrFn isr = nullptr;
};

// The processor's side: the interrupt flag, the code behind far addresses,
// and what every machine entry does.
struct Cpu {
    bool iflag = true;
    std::unordered_map<uint32_t, CodeEntry> code;
    std::unordered_map<IsrFn, FarPtr> isr_address;
    uint16_t next_rom_offset = 0x1000;
    uint16_t next_program_offset = 0x0100;
    std::vector<std::function<void()>> pollers;
    // With a real clock the pollers run every `entries_per_poll` entries
    // and after every wait; with a manual one at every entry, so that tests
    // see each host event at the very next entry.
    bool poll_every_entry = true;
    uint32_t next_poll_entry = 0;  // the entry count at which the next round runs
    // The code each vector pointed at when it was last dispatched: an INT
    // whose vector has not changed finds its code without a lookup. Entries
    // in `code` keep their place (a node-based map), so the pointers hold
    // until a reset.
    // Sixteen bytes a slot, so that an INT reaches its slot with a shift.
    struct Dispatch {
        void (*service_direct)(Regs&) = nullptr;  // the entry's, at hand
        uint32_t vector = 0;                       // the vector's four bytes as they lay in memory
    };
    std::array<Dispatch, 256> dispatch{};
    std::array<const CodeEntry*, 256> dispatch_entry{};
    std::function<int()> acknowledge;
    int (*acknowledge_direct)() = nullptr;  // `acknowledge`, when it is a plain function
    // Whether the interrupt controller has a request line up: while none is
    // there is nothing to acknowledge. An interrupt source that does not
    // say so (set_interrupt_source) is asked at every entry (`ask_always`).
    bool request_lines_up = false;
    bool ask_always = false;
    // The interrupt flag is set and there is something to ask for: what an
    // entry looks at (set_iflag and the request setters keep it).
    bool interrupts_due = false;
    std::function<void(const Regs&, std::span<const uint8_t>)> hlt_handler;
    int entry_depth = 0;
    uint32_t entries = 0;          // machine entries, counted
    uint32_t last_quiet_entry = 0; // the entry of the last empty poll or look
    int empty_polls = 0;
};

// Every part of the machine but its two large tables. A reset makes these
// afresh, so a part added here cannot be left out of it.
struct MachineParts {
    Cpu cpu;
    std::vector<PortHandler> port_handlers;  // the devices on the port bus
    Pics pics;
    std::array<Uart, 4> uarts;
    Fossil fossil;
    KeyboardState keyboard;
    VideoState video;
    SpeakerState speaker;
    MultitaskerState multitasker;
    IdleState idle;
    DosState dos;  // int 21h, the BIOS timer and the run-time library
};

// What an access to one port calls: a device's plain functions and record,
// or the machine's own that serve a device's std::function handlers; none
// where no device answers.
struct PortSlot {
    void* device = nullptr;
    uint8_t (*read)(void* device, uint16_t port) = nullptr;
    void (*write)(void* device, uint16_t port, uint8_t value) = nullptr;
};

struct Machine : MachineParts {
    // Cleared in place by a reset.
    std::array<uint8_t, memory_size> memory{};  // the vector table at 0000:0000, the BIOS data at 0040:0000
    std::array<uint16_t, 0x10000> port_owner{};  // 1 + index into port_handlers; 0: no device
    std::array<PortSlot, 0x10000> ports{};       // by port: what an access calls
};

// Static storage: the megabyte of memory is never allocated, and a reset
// clears it in place. A namespace-scope object, not a function-local
// static: it is reached on every port access, and a local's guard check
// shows there.
extern Machine the_machine;

inline Machine& machine() { return the_machine; }
// Inside a machine entry (a hardware interrupt's handler): the host is not
// looked at again until the entry is over.
inline bool within_entry() { return the_machine.cpu.entry_depth > 0; }
inline void note_activity() { the_machine.cpu.empty_polls = 0; }
inline void note_look() {
    Cpu& c = the_machine.cpu;
    if (c.entries - c.last_quiet_entry <= 1) c.last_quiet_entry = c.entries;
}
inline DosState& dos() { return the_machine.dos; }

}  // namespace pc
