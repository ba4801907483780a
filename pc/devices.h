// The machine's own side, for the devices and services in pc/: claiming
// ports, installing code and services, polling at every machine entry, and
// the idle and reset the machine itself runs. No program's business.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "pc/machine.h"

namespace pc {

struct PortHandler {
    std::function<uint8_t(uint16_t port)> read;
    std::function<void(uint16_t port, uint8_t value)> write;
    // A device on the path of every byte sent (the UARTs) gives plain
    // functions and its own record instead: one direct call per access.
    void* device = nullptr;
    uint8_t (*read_direct)(void* device, uint16_t port) = nullptr;
    void (*write_direct)(void* device, uint16_t port, uint8_t value) = nullptr;
};
// Claim ports first..last for a device; later claims of the same ports win.
void claim_ports(uint16_t first, uint16_t last, PortHandler handler);

// Code at a fixed address: its entry bytes are stored in memory there and a
// software interrupt whose vector points at it runs `service`. Code is not
// replaced from inside itself (a service installing at its own address).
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
// The same for a controller that tells the machine whether any of its
// request lines is up (set_request_lines_up): while none is, no acknowledge
// is asked for. The acknowledge answers -1 whenever none is.
void set_interrupt_controller(int (*acknowledge)());
void set_request_lines_up(bool up);
// Listeners for a HLT (the multitasking-host identity traps the OS/2 form).
void set_hlt_handler(std::function<void(const Regs&, std::span<const uint8_t>)> handler);

// The machine entry point: poll the host, then deliver pending hardware
// interrupts while interrupts are enabled. Port access, software interrupts,
// idle calls and console polls call it first.
void machine_entry();

// What the devices hold for the host goes out: a round of the pollers (a
// FOSSIL's queue, a byte waiting in a UART), then the host sends what its
// lines and screen gathered. Before every wait and hand-over of the terminal.
void machine_flush();

// The program gives up the processor (idle release, empty-poll throttling):
// show what the screen holds, then block the host until input is ready or
// `max_ms` have passed. With a manual clock nothing blocks.
void machine_idle(int max_ms);

// A program poll found nothing (no key, no byte). After a run of these, with
// no entry between them but looks at a clock, the machine gives up the
// processor as for a release (idle.h), so that busy loops do not burn a core.
void note_empty_poll();
// Input arrived or the program did real work: reset the empty-poll count
// (note_activity). The program only looked (at a clock): this entry neither
// counts as an empty poll nor ends a run of them (note_look). Both in
// machine_state.h, in line: devices call them for every byte.

// Forget every device, vector, poller and byte of memory; boot calls this
// before installing the devices.
void machine_reset();

}  // namespace pc
