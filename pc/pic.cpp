#include "pc/pic.h"

#include <array>

#include "pc/machine.h"

namespace pc {
namespace {

// A handler that ends its interrupt without clearing the device's condition
// would be called again for ever; past this many deliveries within one
// machine entry the rest wait for the next entry.
constexpr int max_deliveries_per_entry = 1000;

struct Controller {
    uint8_t imr = 0;
    uint8_t isr = 0;
    uint8_t base = 0;
    std::array<uint32_t, 8> sources{};  // who drives each request line
    uint8_t irr = 0;                    // the request lines that are active
    bool read_isr = false;              // OCW3: port 20h/A0h reads ISR, not IRR
    int init_step = 0;                  // 0: operating; 2, 3, 4: ICW expected next
    bool single = false;
    bool need_icw4 = false;

    uint8_t lines() const { return irr; }

    // The request this controller would pass on now: the highest-priority
    // unmasked request above everything in service, or -1.
    int best(uint8_t requested) const {
        const uint8_t requests = static_cast<uint8_t>(requested & ~imr);
        for (int i = 0; i < 8; ++i) {
            if (isr & (1 << i)) return -1;  // equal or higher level in service
            if (requests & (1 << i)) return i;
        }
        return -1;
    }

    void end_of_interrupt(uint8_t ocw2) {
        switch (ocw2 >> 5) {
        case 1:  // non-specific: the highest level in service
            for (int i = 0; i < 8; ++i) {
                if (isr & (1 << i)) {
                    isr = static_cast<uint8_t>(isr & ~(1 << i));
                    break;
                }
            }
            break;
        case 3:  // specific
            isr = static_cast<uint8_t>(isr & ~(1 << (ocw2 & 7)));
            break;
        default:  // rotations are not modelled
            break;
        }
    }
};

struct Pics {
    Controller master;
    Controller slave;
    int deliveries = 0;
};

Pics& pics() {
    static Pics p;
    return p;
}

uint8_t master_irr() {
    Pics& p = pics();
    uint8_t irr = p.master.lines();
    if (p.slave.best(p.slave.lines()) >= 0) irr = static_cast<uint8_t>(irr | 0x04);
    return irr;
}

int acknowledge() {
    Pics& p = pics();
    if ((p.master.irr | p.slave.irr) == 0) return -1;  // the usual case, at every entry point
    if (p.deliveries >= max_deliveries_per_entry) return -1;
    const int m = p.master.best(master_irr());
    if (m < 0) return -1;
    ++p.deliveries;
    p.master.isr = static_cast<uint8_t>(p.master.isr | (1 << m));
    if (m == 2) {
        if (const int s = p.slave.best(p.slave.lines()); s >= 0) {
            p.slave.isr = static_cast<uint8_t>(p.slave.isr | (1 << s));
            return p.slave.base + s;
        }
    }
    return p.master.base + m;
}

uint8_t read_port(Controller& c, bool command_port, uint8_t irr) {
    if (!command_port) return c.imr;
    return c.read_isr ? c.isr : irr;
}

void write_command(Controller& c, uint8_t v) {
    if (v & 0x10) {  // ICW1 starts initialisation
        c.imr = 0;
        c.isr = 0;
        c.read_isr = false;
        c.single = (v & 0x02) != 0;
        c.need_icw4 = (v & 0x01) != 0;
        c.init_step = 2;
    } else if (v & 0x08) {  // OCW3
        if ((v & 0x02) != 0) c.read_isr = (v & 0x01) != 0;
    } else {  // OCW2
        c.end_of_interrupt(v);
    }
}

void write_data(Controller& c, uint8_t v) {
    switch (c.init_step) {
    case 2:
        c.base = static_cast<uint8_t>(v & 0xF8);
        c.init_step = !c.single ? 3 : (c.need_icw4 ? 4 : 0);
        break;
    case 3:  // cascade wiring is fixed
        c.init_step = c.need_icw4 ? 4 : 0;
        break;
    case 4:  // mode: always 8086, normal EOI
        c.init_step = 0;
        break;
    default:
        c.imr = v;
        break;
    }
}

void install_default_handler(int irq) {
    const uint8_t vector = static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8);
    if (!(read_vector(vector) == FarPtr{})) return;
    // Like the AT BIOS: mask what nobody handles, so it cannot come back.
    install_service(vector, [irq](Regs&) {
        const uint8_t bit = static_cast<uint8_t>(1 << (irq & 7));
        if (irq >= 8) {
            outp(0xA1, static_cast<uint8_t>(inp(0xA1) | bit));
            outp(0xA0, 0x20);
        } else {
            outp(0x21, static_cast<uint8_t>(inp(0x21) | bit));
        }
        outp(0x20, 0x20);
    });
}

}  // namespace

void install_pic() {
    Pics& p = pics();
    p = Pics{};
    p.master.base = 0x08;
    p.master.imr = pic_master_startup_mask;
    p.slave.base = 0x70;
    p.slave.imr = pic_slave_startup_mask;
    claim_ports(0x20, 0x21, PortHandler{
        [](uint16_t port) { return read_port(pics().master, port == 0x20, master_irr()); },
        [](uint16_t port, uint8_t v) {
            if (port == 0x20) write_command(pics().master, v);
            else write_data(pics().master, v);
        }});
    claim_ports(0xA0, 0xA1, PortHandler{
        [](uint16_t port) { return read_port(pics().slave, port == 0xA0, pics().slave.lines()); },
        [](uint16_t port, uint8_t v) {
            if (port == 0xA0) write_command(pics().slave, v);
            else write_data(pics().slave, v);
        }});
    add_poller([] { pics().deliveries = 0; });
    set_interrupt_source(acknowledge);
    for (int irq = 0; irq < 16; ++irq) {
        if (irq != 2) install_default_handler(irq);
    }
}

void pic_set_request(int irq, int source, bool active) {
    if (irq < 0 || irq > 15 || source < 0 || source > 31) return;
    Controller& c = irq < 8 ? pics().master : pics().slave;
    uint32_t& s = c.sources[irq & 7];
    const uint32_t bit = 1u << source;
    s = active ? s | bit : s & ~bit;
    const uint8_t line = static_cast<uint8_t>(1 << (irq & 7));
    c.irr = static_cast<uint8_t>(s != 0 ? c.irr | line : c.irr & ~line);
}

}  // namespace pc
