#include "pc/uart.h"

#include <utility>

#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/idle.h"
#include "pc/machine.h"
#include "pc/machine_state.h"
#include "pc/pic.h"
#include "pc/uart_regs.h"

namespace pc {
namespace {

constexpr unsigned read_flag = 0x10;

constexpr uint8_t floating_bus = 0xFF;         // what a read where no register answers returns
constexpr unsigned divisor_base = 115200;      // the 1.8432 MHz crystal over 16

std::array<Uart, 4>& uarts() { return machine().uarts; }

}  // namespace

// Inline (uart_state.h), so that the port handlers and the poller, on the
// path of every port access, get them inlined.
void Uart::setup(int index, int irq, UartModel model, Line* line) {
    index_ = index;
    irq_ = irq;
    model_ = model;
    line_ = line;
}

uint8_t Uart::read(unsigned reg) {
    // What the line sent is taken in at the machine's round, a few hundred
    // entries apart: a register read does not look at the host.
    const bool repeated = last_access_ == (reg | read_flag);
    last_access_ = reg | read_flag;
    // What a program reads once for every byte it sends, when reading it
    // changes nothing and needs nothing else: answered here without a call,
    // the rest (and a register read again and again) out of line.
    if (open_tried_ && !repeated) {
        switch (reg) {
        case reg_lcr:
            return lcr_;
        case reg_mcr:
            return mcr_;
        case reg_lsr:
            if (lsr_errors_ == 0 && !thr_full_) return static_cast<uint8_t>((rx_count_ > 0 ? lsr_dr : 0) | lsr_thre | lsr_temt);
            break;
        case reg_msr:
            if (!modem_due_ && (msr_ & msr_deltas) == 0) return msr_;
            break;
        default:
            break;
        }
    }
    return read_register(reg, repeated);
}

uint8_t Uart::read_register(unsigned reg, bool repeated) {
    if (!open_tried_) ensure_open();
    const bool dlab = (lcr_ & lcr_dlab) != 0;
    uint8_t v = 0;
    switch (reg) {
    case reg_data:
        if (dlab) return dll_;
        v = read_rbr();
        break;
    case reg_ier:
        return dlab ? dlm_ : ier_;
    case reg_iir: {
        const uint8_t id = interrupt_id();
        if (id == iir_thre) thre_pending_ = false;  // reading IIR is what clears THRE
        v = static_cast<uint8_t>(id | (fifo_on() ? iir_fifos_on : 0x00));
        break;
    }
    case reg_lcr:
        return lcr_;
    case reg_mcr:
        return mcr_;
    case reg_lsr: {
        const uint8_t errors = lsr_errors_;
        v = static_cast<uint8_t>((rx_count_ > 0 ? lsr_dr : 0) | errors | (thr_empty() ? lsr_thre | lsr_temt : 0));
        if ((v & (lsr_dr | lsr_thre)) != (lsr_dr | lsr_thre) && repeated) note_empty_poll();
        if (errors == 0) return v;  // nothing changed
        lsr_errors_ = 0;
        break;
    }
    case reg_msr:
        // The line is asked once a round: a program that reads MSR for each
        // byte it sends does not cost a host call for each.
        if (modem_due_) {
            modem_due_ = false;
            refresh_modem(true);
        }
        v = msr_;
        if ((v & msr_deltas) == 0) {
            if (repeated) note_empty_poll();
            return v;
        }
        msr_ &= msr_lines;
        break;
    case reg_scr:
        return model_ == UartModel::i8250 ? floating_bus : scr_;
    default:
        return floating_bus;
    }
    update_irq();
    return v;
}

void Uart::write(unsigned reg, uint8_t v) {
    // Programs write MCR again with what it holds (before each byte sent,
    // often): nothing on the line changes then.
    if (reg == reg_mcr && (v & mcr_writable) == mcr_ && control_applied_ && open_tried_) {
        last_access_ = reg;
        return;
    }
    // A byte sent with the THRE interrupt off changes no interrupt line (in
    // loopback, where it is received, the chip drives none).
    if (reg == reg_data && (lcr_ & lcr_dlab) == 0 && (ier_ & ier_thre) == 0 && open_tried_) {
        write_thr(v);
        return;
    }
    write_register(reg, v);
}

void Uart::write_register(unsigned reg, uint8_t v) {
    if (!open_tried_) ensure_open();
    last_access_ = reg;
    const bool dlab = (lcr_ & lcr_dlab) != 0;
    switch (reg) {
    case reg_data:
        if (dlab) dll_ = v;
        else write_thr(v);
        break;
    case reg_ier:
        if (dlab) {
            dlm_ = v;
        } else {
            // Enabling the THRE interrupt while THR is empty interrupts at once.
            if ((v & ier_thre) && !(ier_ & ier_thre) && thr_empty()) thre_pending_ = true;
            ier_ = static_cast<uint8_t>(v & ier_writable);
        }
        break;
    case reg_iir:
        write_fcr(v);
        break;
    case reg_lcr:
        lcr_ = v;
        if ((v & lcr_dlab) == 0) apply_line_settings();
        break;
    case reg_mcr: {
        const auto mcr = static_cast<uint8_t>(v & mcr_writable);
        if (mcr == mcr_ && control_applied_) return;
        mcr_ = mcr;
        apply_modem_control();
        refresh_modem(false);
        break;
    }
    case reg_scr:
        scr_ = v;
        break;
    default:
        break;  // LSR and MSR are read-only
    }
    update_irq();
}

void Uart::poll() {
    modem_due_ = true;
    if (!line_open_ || loopback()) return;
    if (rx_count_ < rx_capacity()) pull();
    if (thr_full_) move_thr();
    // A program reading MSR gets the lines fresh; between reads only a
    // modem status interrupt needs them.
    if ((ier_ & ier_ms) != 0) refresh_modem(false);
    if ((ier_ & ier_thre) != 0) {
        const bool empty = thr_empty();
        if (empty && !thr_was_empty_) thre_pending_ = true;
        thr_was_empty_ = empty;
    }
    update_irq();
}

// Only a 16550 takes an FCR write (write_fcr): on the others fcr_ stays 0.
bool Uart::fifo_on() const { return (fcr_ & fcr_enable) != 0; }

std::size_t Uart::rx_capacity() const { return fifo_on() ? fifo_size : 1; }

std::size_t Uart::trigger() const {
    static constexpr std::size_t levels[] = {1, 4, 8, 14};
    return levels[fcr_ >> 6];
}

bool Uart::loopback() const { return (mcr_ & mcr_loop) != 0; }

void Uart::ensure_open() {
    open_tried_ = true;
    line_open_ = line_ != nullptr && line_->open();
    refresh_modem(false);
    msr_ &= msr_lines;  // what the port found at power-on is no change
}

void Uart::pull() {
    uint8_t buffer[fifo_size];
    const std::size_t room = rx_capacity() - rx_count_;
    const std::size_t n = line_->read(buffer, room);
    for (std::size_t i = 0; i < n; ++i) push_rx(buffer[i]);
    if (n > 0) {
        last_access_ = no_access;
        note_activity();
    }
    // Fewer bytes than there was room for: the stream paused, which is
    // what the character time-out waits for.
    if (rx_count_ > 0 && n < room) timeout_ = true;
}

void Uart::push_rx(uint8_t b) {
    if (rx_count_ == rx_capacity()) {
        lsr_errors_ |= lsr_oe;
        if (!fifo_on()) rx_[rx_head_] = b;  // the holding register is overwritten
        return;
    }
    rx_[(rx_head_ + rx_count_) % fifo_size] = b;
    ++rx_count_;
}

uint8_t Uart::read_rbr() {
    timeout_ = false;
    if (rx_count_ == 0) return last_rbr_;
    last_rbr_ = rx_[rx_head_];
    rx_head_ = (rx_head_ + 1) % fifo_size;
    if (--rx_count_ == 0) dcd_hold_ = false;
    last_access_ = no_access;
    note_activity();
    return last_rbr_;
}

void Uart::write_thr(uint8_t v) {
    last_access_ = no_access;
    if (loopback()) {
        push_rx(v);
        timeout_ = true;
    } else if (line_open_) {
        // A byte the host cannot take yet waits in THR, as behind a busy
        // transmitter, and the round moves it on; one written over a full
        // THR takes its place, as on the chip.
        if (thr_full_) move_thr();
        if (thr_full_ || line_->write(&v, 1) == 0) {
            thr_byte_ = v;
            thr_full_ = true;
        }
    }
    note_activity();
    thr_was_empty_ = thr_empty();
    thre_pending_ = thr_was_empty_;  // the byte moved on at once, or is waiting
}

void Uart::write_fcr(uint8_t v) {
    if (model_ != UartModel::i16550) return;
    const bool was_on = fifo_on();
    // Switching the FIFOs on or off, or the clear bit, empties the receiver.
    if (((v & fcr_enable) != 0) != was_on || (v & fcr_clear_rx)) {
        rx_count_ = 0;
        rx_head_ = 0;
        timeout_ = false;
        dcd_hold_ = false;
    }
    // With the enable bit clear the other bits do not take.
    fcr_ = (v & fcr_enable) ? static_cast<uint8_t>(v & fcr_kept) : 0;
}

void Uart::move_thr() {
    if (line_->write(&thr_byte_, 1) == 1) thr_full_ = false;
}

bool Uart::thr_empty() {
    if (!thr_full_ || loopback() || !line_open_) return true;
    idle_saw_output_waiting();
    return false;
}

uint8_t Uart::interrupt_id() const {
    if (ier_ == 0) return iir_none;  // every source below needs its enable bit
    if ((ier_ & ier_ls) && (lsr_errors_ & lsr_errors)) return iir_line_status;
    if (ier_ & ier_rda) {
        if (fifo_on()) {
            if (rx_count_ >= trigger()) return iir_rx_data;
            if (rx_count_ > 0 && timeout_) return iir_rx_timeout;
        } else if (rx_count_ > 0) {
            return iir_rx_data;
        }
    }
    if ((ier_ & ier_thre) && thre_pending_) return iir_thre;
    if ((ier_ & ier_ms) && (msr_ & msr_deltas)) return iir_modem_status;
    return iir_none;
}

void Uart::update_irq() {
    // OUT2 gates the interrupt output onto the bus; in loopback it is
    // looped back inside the chip and the bus sees nothing.
    const bool active = (mcr_ & mcr_out2) && !loopback() && interrupt_id() != iir_none;
    if (active != irq_active_) {
        irq_active_ = active;
        pic_set_request(irq_, index_, active);
    }
}

void Uart::refresh_modem(bool fresh) {
    ModemLines m;
    if (loopback()) {
        m.cts = (mcr_ & mcr_rts) != 0;
        m.dsr = (mcr_ & mcr_dtr) != 0;
        m.ri = (mcr_ & mcr_out1) != 0;
        m.dcd = (mcr_ & mcr_out2) != 0;
    } else if (line_open_) {
        m = line_->modem_lines(fresh);
        // Bytes that came in before the carrier went are still the
        // caller's: carrier reads as present until they have been read.
        const bool had_dcd = (msr_ & msr_dcd) != 0;
        if (!m.dcd && had_dcd && rx_count_ > 0) dcd_hold_ = true;
        if (m.dcd) dcd_hold_ = false;
        m.dcd = m.dcd || dcd_hold_;
    } else if (open_tried_ && line_ != nullptr) {
        // The host line could not be opened: a modem with no call,
        // ready for data and without carrier, so a program sending to
        // it is not held up for its time-outs.
        m.cts = true;
        m.dsr = true;
    }
    const uint8_t state = static_cast<uint8_t>((m.cts ? msr_cts : 0) | (m.dsr ? msr_dsr : 0) |
                                               (m.ri ? msr_ri : 0) | (m.dcd ? msr_dcd : 0));
    const uint8_t changed = static_cast<uint8_t>(state ^ (msr_ & msr_lines));
    uint8_t delta = msr_ & msr_deltas;
    if (changed & msr_cts) delta |= msr_dcts;
    if (changed & msr_dsr) delta |= msr_ddsr;
    if ((changed & msr_ri) && !m.ri) delta |= msr_teri;  // trailing edge only
    if (changed & msr_dcd) delta |= msr_ddcd;
    msr_ = static_cast<uint8_t>(state | delta);
}

void Uart::apply_line_settings() {
    if (!line_open_) return;
    const uint16_t divisor = static_cast<uint16_t>(dll_ | (dlm_ << 8));
    if (divisor != 0 && divisor != applied_divisor_) {
        applied_divisor_ = divisor;
        line_->set_speed(divisor_base / divisor);
    }
    const LineFormat f = format_of_lcr(lcr_);
    if (!format_applied_ || !(f == applied_format_)) {
        format_applied_ = true;
        applied_format_ = f;
        line_->set_format(f);
    }
}

void Uart::apply_modem_control() {
    if (!line_open_ || loopback()) return;
    const bool dtr = (mcr_ & mcr_dtr) != 0;
    const bool rts = (mcr_ & mcr_rts) != 0;
    if (control_applied_ && dtr == applied_dtr_ && rts == applied_rts_) return;
    control_applied_ = true;
    applied_dtr_ = dtr;
    applied_rts_ = rts;
    line_->set_modem_control(dtr, rts);
}

namespace {

// One port handler for each register: the access goes straight to that
// register's code, with no look at the port number.
template <unsigned reg>
PortHandler register_port(Uart* u) {
    PortHandler h;
    h.device = u;
    h.read_direct = [](void* device, uint16_t) { return static_cast<Uart*>(device)->read(reg); };
    h.write_direct = [](void* device, uint16_t, uint8_t v) { static_cast<Uart*>(device)->write(reg, v); };
    return h;
}

template <unsigned... regs>
void claim_registers(Uart* u, uint16_t base, std::integer_sequence<unsigned, regs...>) {
    (claim_ports(static_cast<uint16_t>(base + regs), static_cast<uint16_t>(base + regs), register_port<regs>(u)), ...);
}

}  // namespace

void install_uarts(UartModel model, const std::array<Line*, 4>& lines, const std::array<int, 4>& irqs) {
    for (int i = 0; i < 4; ++i) {
        Uart* u = &uarts()[i];
        u->setup(i, irqs[i], model, lines[i]);
        const uint16_t base = com_base[i];
        claim_registers(u, base, std::make_integer_sequence<unsigned, 8>{});
        pokew(0x0040, static_cast<uint16_t>(i * 2), base);  // the BIOS's table of ports found
    }
    add_poller([] {
        for (Uart& u : uarts()) u.poll();
    });
}

}  // namespace pc
