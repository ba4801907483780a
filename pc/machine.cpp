#include "pc/machine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/idle.h"
#include "pc/machine_state.h"

namespace pc {

Machine the_machine;

namespace {

constexpr uint16_t rom_segment = 0xF000;
constexpr uint16_t program_code_segment = 0x1000;
constexpr int empty_polls_before_sleep = 64;
// Host input, the devices and the sysop's screen are looked at this often
// while the program runs: a few microseconds apart, far below anything a
// program or a person can notice, and a small share of the entries.
constexpr int entries_per_poll = 256;

void update_interrupts_due(Cpu& c) { c.interrupts_due = c.iflag && (c.request_lines_up || c.ask_always); }

void set_iflag(Cpu& c, bool on) {
    c.iflag = on;
    update_interrupts_due(c);
}

void run_entry(const CodeEntry& entry, Regs& r) {
    if (entry.service_direct != nullptr) {
        entry.service_direct(r);
    } else if (entry.service) {
        entry.service(r);
    } else if (entry.isr) {
        // An interrupt handler called like INT: flags pushed, IF cleared,
        // IRET restores them.
        Cpu& c = machine().cpu;
        const bool saved = c.iflag;
        set_iflag(c, false);
        entry.isr();
        set_iflag(c, saved);
    }
}

void run_vector(uint8_t n, Regs& r) {
    Machine& m = machine();
    uint32_t vector = 0;
    std::memcpy(&vector, m.memory.data() + static_cast<std::size_t>(n) * 4, sizeof vector);
    Cpu::Dispatch& d = m.cpu.dispatch[n];
    const CodeEntry*& entry = m.cpu.dispatch_entry[n];
    if (entry == nullptr || d.vector != vector) {
        const auto it = m.cpu.code.find(read_vector(n).addr());
        if (it == m.cpu.code.end()) return;  // nothing there but an IRET
        entry = &it->second;
        d = Cpu::Dispatch{it->second.service_direct, vector};
    }
    if (d.service_direct != nullptr) {
        d.service_direct(r);
    } else {
        run_entry(*entry, r);
    }
}

void deliver_hardware_interrupt(int vector) {
    Cpu& c = machine().cpu;
    const bool saved = c.iflag;
    set_iflag(c, false);
    Regs r;
    run_vector(static_cast<uint8_t>(vector), r);
    set_iflag(c, saved);
}

// Polling and interrupt delivery, when an entry has either to do: out of
// line, so that the common entry below stays a few instructions.
[[gnu::noinline]] void entry_work(Machine& m, bool poll) {
    ++m.cpu.entry_depth;
    if (poll) {
        m.cpu.next_poll_entry = m.cpu.entries + (m.cpu.poll_every_entry ? 1 : entries_per_poll);
        for (const auto& poller : m.cpu.pollers) poller();
    }
    while (m.cpu.iflag && m.cpu.acknowledge) {
        const int vector = m.cpu.acknowledge_direct != nullptr ? m.cpu.acknowledge_direct() : m.cpu.acknowledge();
        if (vector < 0) break;
        deliver_hardware_interrupt(vector);
    }
    --m.cpu.entry_depth;
}

// Counts an entry; true when it has polling or an interrupt to deliver.
// An interrupt controller with every request line low has nothing to
// acknowledge: asking it would return none.
inline bool entry_counted(Machine& m) {
    Cpu& c = m.cpu;
    if (c.entry_depth > 0) return false;  // a handler's own port accesses
    // Counted round the clock: the difference, not the count, says whether
    // the round is due.
    return static_cast<int32_t>(++c.entries - c.next_poll_entry) >= 0 || c.interrupts_due;
}

[[gnu::noinline]] void counted_entry_work(Machine& m) {
    entry_work(m, static_cast<int32_t>(m.cpu.entries - m.cpu.next_poll_entry) >= 0);
}

inline void enter(Machine& m) {
    if (entry_counted(m)) counted_entry_work(m);
}

// The slots' functions for devices that gave std::function handlers.
uint8_t read_through_handler(void*, uint16_t port) {
    const Machine& m = machine();
    const PortHandler& h = m.port_handlers[m.port_owner[port] - 1];
    return h.read ? h.read(port) : 0xFF;
}

void write_through_handler(void*, uint16_t port, uint8_t value) {
    const Machine& m = machine();
    const PortHandler& h = m.port_handlers[m.port_owner[port] - 1];
    if (h.write) h.write(port, value);
}

// A port no device answers reads as the floating bus.
inline uint8_t read_port(Machine& m, uint16_t port) {
    const PortSlot& s = m.ports[port];
    return s.read != nullptr ? s.read(s.device, port) : 0xFF;
}

inline void write_port(Machine& m, uint16_t port, uint8_t value) {
    const PortSlot& s = m.ports[port];
    if (s.write != nullptr) s.write(s.device, port, value);
}

inline void dispatch(Machine& m, uint8_t n, Regs& r) {
    // The common case in line: the vector unchanged since the last INT
    // through it, and a plain service behind it.
    uint32_t vector = 0;
    std::memcpy(&vector, m.memory.data() + static_cast<std::size_t>(n) * 4, sizeof vector);
    const Cpu::Dispatch& d = m.cpu.dispatch[n];
    if (d.vector == vector && d.service_direct != nullptr) {
        d.service_direct(r);
        return;
    }
    run_vector(n, r);
}

// The entries with work to do, out of line: the common ones above then
// need no stack frame of their own.
[[gnu::noinline]] uint8_t inp_after_work(uint16_t port) {
    Machine& m = machine();
    counted_entry_work(m);
    return read_port(m, port);
}

[[gnu::noinline]] void outp_after_work(uint16_t port, uint8_t value) {
    Machine& m = machine();
    counted_entry_work(m);
    write_port(m, port, value);
}

[[gnu::noinline]] void intr_after_work(uint8_t n, Regs& r) {
    Machine& m = machine();
    counted_entry_work(m);
    dispatch(m, n, r);
}

}  // namespace

namespace memory_detail {
constinit uint8_t* const bytes = the_machine.memory.data();
}  // namespace memory_detail

uint8_t* mem_ptr(uint16_t seg, uint16_t off, std::size_t count) {
    const uint32_t at = linear(seg, off);
    if (at + count > memory_size) return nullptr;
    return machine().memory.data() + at;
}

void disable() { set_iflag(machine().cpu, false); }

void enable() {
    set_iflag(machine().cpu, true);
    enter(machine());  // a request held off by CLI is taken right after STI
}

bool interrupts_enabled() { return machine().cpu.iflag; }

void intr(uint8_t n, Regs& r) {
    Machine& m = machine();
    if (entry_counted(m)) return intr_after_work(n, r);
    dispatch(m, n, r);
}

void call_far(FarPtr at, Regs& r) {
    Machine& m = machine();
    const auto it = m.cpu.code.find(at.addr());
    if (it == m.cpu.code.end()) return;
    run_entry(it->second, r);
}

uint8_t inp(uint16_t port) {
    Machine& m = machine();
    if (entry_counted(m)) return inp_after_work(port);
    return read_port(m, port);
}

void outp(uint16_t port, uint8_t value) {
    Machine& m = machine();
    if (entry_counted(m)) return outp_after_work(port, value);
    write_port(m, port, value);
}

FarPtr read_vector(uint8_t n) {
    const uint8_t* v = machine().memory.data() + n * 4;
    return FarPtr{static_cast<uint16_t>(v[2] | (v[3] << 8)), static_cast<uint16_t>(v[0] | (v[1] << 8))};
}

void write_vector(uint8_t n, FarPtr target) {
    const uint16_t at = static_cast<uint16_t>(n * 4);
    pokew(0, at, target.off);
    pokew(0, static_cast<uint16_t>(at + 2), target.seg);
}

FarPtr far_fn(IsrFn fn) {
    Machine& m = machine();
    if (const auto it = m.cpu.isr_address.find(fn); it != m.cpu.isr_address.end()) return it->second;
    const FarPtr at{program_code_segment, m.cpu.next_program_offset};
    m.cpu.next_program_offset = static_cast<uint16_t>(m.cpu.next_program_offset + 0x10);
    m.cpu.code[at.addr()] = CodeEntry{nullptr, nullptr, fn};
    m.cpu.isr_address[fn] = at;
    return at;
}

void hlt(const Regs& r, std::span<const uint8_t> following) {
    machine_entry();
    if (machine().cpu.hlt_handler) machine().cpu.hlt_handler(r, following);
}

void claim_ports(uint16_t first, uint16_t last, PortHandler handler) {
    Machine& m = machine();
    const PortSlot slot{handler.device, handler.read_direct != nullptr ? handler.read_direct : read_through_handler,
                        handler.write_direct != nullptr ? handler.write_direct : write_through_handler};
    m.port_handlers.push_back(std::move(handler));
    const auto owner = static_cast<uint16_t>(m.port_handlers.size());
    for (uint32_t p = first; p <= last; ++p) {
        m.port_owner[p] = owner;
        m.ports[p] = slot;
    }
}

void install_code(FarPtr at, std::span<const uint8_t> entry_bytes, ServiceFn service) {
    uint8_t* dst = mem_ptr(at.seg, at.off, entry_bytes.size());
    if (dst != nullptr && !entry_bytes.empty()) std::memcpy(dst, entry_bytes.data(), entry_bytes.size());
    // The BIOS, DOS and driver services are plain functions, called directly
    // on every INT.
    const auto* plain = service.target<void (*)(Regs&)>();
    void (*direct)(Regs&) = plain != nullptr ? *plain : nullptr;
    Cpu& cpu = machine().cpu;
    cpu.code[at.addr()] = CodeEntry{std::move(service), direct, nullptr};
    // What an INT found there may have changed.
    cpu.dispatch.fill({});
    cpu.dispatch_entry.fill(nullptr);
}

FarPtr install_service(uint8_t n, ServiceFn service) {
    Machine& m = machine();
    const FarPtr at{rom_segment, m.cpu.next_rom_offset};
    m.cpu.next_rom_offset = static_cast<uint16_t>(m.cpu.next_rom_offset + 0x10);
    static constexpr uint8_t sti_iret[] = {0xFB, 0xCF};
    install_code(at, sti_iret, std::move(service));
    write_vector(n, at);
    return at;
}

void add_poller(std::function<void()> poll) { machine().cpu.pollers.push_back(std::move(poll)); }

void set_interrupt_source(std::function<int()> acknowledge) {
    Cpu& cpu = machine().cpu;
    // The interrupt controller's is a plain function, asked at every entry:
    // called directly.
    const auto* plain = acknowledge.target<int (*)()>();
    cpu.acknowledge_direct = plain != nullptr ? *plain : nullptr;
    cpu.ask_always = static_cast<bool>(acknowledge);
    update_interrupts_due(cpu);
    cpu.acknowledge = std::move(acknowledge);
}

void set_interrupt_controller(int (*acknowledge)()) {
    set_interrupt_source(acknowledge);
    Cpu& cpu = machine().cpu;
    cpu.ask_always = false;
    update_interrupts_due(cpu);
}

void set_request_lines_up(bool up) {
    Cpu& cpu = machine().cpu;
    cpu.request_lines_up = up;
    update_interrupts_due(cpu);
}

void set_hlt_handler(std::function<void(const Regs&, std::span<const uint8_t>)> handler) {
    machine().cpu.hlt_handler = std::move(handler);
}

void machine_entry() { enter(machine()); }

void machine_flush() {
    Machine& m = machine();
    ++m.cpu.entry_depth;
    for (const auto& poller : m.cpu.pollers) poller();
    --m.cpu.entry_depth;
    if (HostWait* wait = host_wait()) wait->flush();
}

void machine_idle(int max_ms) {
    machine().cpu.empty_polls = 0;
    machine_flush();
    Clock& c = clock();
    c.on_idle(max_ms);
    if (c.is_real()) {
        if (HostWait* wait = host_wait()) wait->wait(max_ms);
    }
    machine().cpu.next_poll_entry = machine().cpu.entries + 1;  // whatever came during the wait
    machine_entry();
}

void note_empty_poll() {
    Machine& m = machine();
    // Anything else run since the last poll or look (a screen write, a
    // byte sent) is work, not a spin.
    if (m.cpu.entries - m.cpu.last_quiet_entry > 1) m.cpu.empty_polls = 0;
    m.cpu.last_quiet_entry = m.cpu.entries;
    if (++m.cpu.empty_polls >= empty_polls_before_sleep) idle_release();
}


void machine_reset() {
    Machine& m = machine();
    // In place: the memory and the port map are cleared, not made anew.
    m.memory.fill(0);
    m.port_owner.fill(0);
    m.ports.fill(PortSlot{});
    static_cast<MachineParts&>(m) = MachineParts{};
    m.cpu.poll_every_entry = !clock().is_real();
}

}  // namespace pc
