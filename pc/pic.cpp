#include "pc/pic.h"

#include <array>

#include "pc/devices.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

// A handler that ends its interrupt without clearing the device's condition
// would be called again for ever; past this many deliveries within one
// machine entry the rest wait for the next entry.
constexpr int max_deliveries_per_entry = 1000;

constexpr uint16_t master_command = 0x20, master_data = 0x21, slave_command = 0xA0, slave_data = 0xA1;
constexpr uint8_t master_vectors = 0x08, slave_vectors = 0x70;  // where each controller's eight IRQs start
constexpr int cascade_irq = 2;  // the first controller's line the second one drives
constexpr int irq_count = 16;

// Command port writes: ICW1 (starts initialisation), OCW3 or else OCW2.
constexpr uint8_t icw1 = 0x10, icw1_single = 0x02, icw1_icw4 = 0x01;
constexpr uint8_t ocw3 = 0x08, ocw3_read_register = 0x02, ocw3_read_isr = 0x01;
constexpr uint8_t ocw2_level = 0x07;                  // the level a specific EOI names
constexpr int ocw2_nonspecific_eoi = 1, ocw2_specific_eoi = 3;  // OCW2 bits 5-7
constexpr uint8_t icw2_vector_bits = 0xF8;            // ICW2: the vector base, a multiple of 8
constexpr uint8_t eoi = 0x20;                         // OCW2: non-specific end of interrupt

Pics& pics() { return machine().pics; }

uint8_t master_irr() {
    Pics& p = pics();
    uint8_t irr = p.master.lines();
    if (p.slave.best(p.slave.lines()) >= 0) irr = static_cast<uint8_t>(irr | (1 << cascade_irq));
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
    if (m == cascade_irq) {
        if (const int s = p.slave.best(p.slave.lines()); s >= 0) {
            p.slave.isr = static_cast<uint8_t>(p.slave.isr | (1 << s));
            return p.slave.base + s;
        }
    }
    return p.master.base + m;
}

uint8_t read_port(PicController& c, bool command_port, uint8_t irr) {
    if (!command_port) return c.imr;
    return c.read_isr ? c.isr : irr;
}

void write_command(PicController& c, uint8_t v) {
    if (v & icw1) {
        c.imr = 0;
        c.isr = 0;
        c.read_isr = false;
        c.single = (v & icw1_single) != 0;
        c.need_icw4 = (v & icw1_icw4) != 0;
        c.init_step = 2;
    } else if (v & ocw3) {
        if ((v & ocw3_read_register) != 0) c.read_isr = (v & ocw3_read_isr) != 0;
    } else {  // OCW2
        c.end_of_interrupt(v);
    }
}

void write_data(PicController& c, uint8_t v) {
    switch (c.init_step) {
    case 2:
        c.base = static_cast<uint8_t>(v & icw2_vector_bits);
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
    const uint8_t vector = static_cast<uint8_t>(irq < 8 ? master_vectors + irq : slave_vectors + irq - 8);
    if (!(read_vector(vector) == FarPtr{})) return;
    // Like the AT BIOS: mask what nobody handles, so it cannot come back.
    install_service(vector, [irq](Regs&) {
        const uint8_t bit = static_cast<uint8_t>(1 << (irq & 7));
        if (irq >= 8) {
            outp(slave_data, static_cast<uint8_t>(inp(slave_data) | bit));
            outp(slave_command, eoi);
        } else {
            outp(master_data, static_cast<uint8_t>(inp(master_data) | bit));
        }
        outp(master_command, eoi);
    });
}

}  // namespace

int PicController::best(uint8_t requested) const {
    const uint8_t requests = static_cast<uint8_t>(requested & ~imr);
    for (int i = 0; i < 8; ++i) {
        if (isr & (1 << i)) return -1;  // equal or higher level in service
        if (requests & (1 << i)) return i;
    }
    return -1;
}

void PicController::end_of_interrupt(uint8_t ocw2) {
    switch (ocw2 >> 5) {
    case ocw2_nonspecific_eoi:  // the highest level in service
        for (int i = 0; i < 8; ++i) {
            if (isr & (1 << i)) {
                isr = static_cast<uint8_t>(isr & ~(1 << i));
                break;
            }
        }
        break;
    case ocw2_specific_eoi:
        isr = static_cast<uint8_t>(isr & ~(1 << (ocw2 & ocw2_level)));
        break;
    default:  // rotations are not modelled
        break;
    }
}

void install_pic() {
    Pics& p = pics();
    p.master.base = master_vectors;
    p.master.imr = pic_master_startup_mask;
    p.slave.base = slave_vectors;
    p.slave.imr = pic_slave_startup_mask;
    claim_ports(master_command, master_data, PortHandler{
        [](uint16_t port) { return read_port(pics().master, port == master_command, master_irr()); },
        [](uint16_t port, uint8_t v) {
            if (port == master_command) write_command(pics().master, v);
            else write_data(pics().master, v);
        }});
    claim_ports(slave_command, slave_data, PortHandler{
        [](uint16_t port) { return read_port(pics().slave, port == slave_command, pics().slave.lines()); },
        [](uint16_t port, uint8_t v) {
            if (port == slave_command) write_command(pics().slave, v);
            else write_data(pics().slave, v);
        }});
    add_poller([] { pics().deliveries = 0; });
    set_interrupt_controller(acknowledge);
    for (int irq = 0; irq < irq_count; ++irq) {
        if (irq != cascade_irq) install_default_handler(irq);
    }
}

void pic_set_request(int irq, int source, bool active) {
    if (irq < 0 || irq >= irq_count || source < 0 || source > 31) return;
    PicController& c = irq < 8 ? pics().master : pics().slave;
    uint32_t& s = c.sources[irq & 7];
    const uint32_t bit = 1u << source;
    s = active ? s | bit : s & ~bit;
    const uint8_t line = static_cast<uint8_t>(1 << (irq & 7));
    c.irr = static_cast<uint8_t>(s != 0 ? c.irr | line : c.irr & ~line);
    set_request_lines_up((pics().master.irr | pics().slave.irr) != 0);
}

}  // namespace pc
