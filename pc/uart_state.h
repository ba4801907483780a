// One serial port's UART: its registers, receive FIFO and what the host line
// was last told. The four are held in the machine record (machine_state.h);
// uart.cpp works them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/host/services.h"
#include "pc/uart.h"

namespace pc {

// The operations are inline and defined in uart.cpp, the only file that
// calls them: they sit on the path of every port access.
class Uart {
public:
    static constexpr std::size_t fifo_size = 16;
    static constexpr unsigned no_access = 0xFF;  // last_access_: no register, or data moved

    inline void setup(int index, int irq, UartModel model, Line* line);
    inline uint8_t read(unsigned reg);
    inline void write(unsigned reg, uint8_t v);

    // Machine entry: take what the host has ready and the FIFO can hold.
    inline void poll();

private:
    inline bool fifo_on() const;
    inline std::size_t rx_capacity() const;
    inline std::size_t trigger() const;
    inline bool loopback() const;

    [[gnu::noinline]] uint8_t read_register(unsigned reg, bool repeated);
    [[gnu::noinline]] void write_register(unsigned reg, uint8_t v);
    [[gnu::noinline]] void ensure_open();
    inline void pull();
    inline void push_rx(uint8_t b);
    inline uint8_t read_rbr();
    inline void write_thr(uint8_t v);
    inline void move_thr();
    inline void write_fcr(uint8_t v);
    inline bool thr_empty();

    inline uint8_t interrupt_id() const;

    inline void update_irq();
    inline void refresh_modem(bool fresh);
    inline void apply_line_settings();
    inline void apply_modem_control();

    int index_ = 0;
    int irq_ = 4;
    UartModel model_ = UartModel::i16550;
    Line* line_ = nullptr;
    bool open_tried_ = false;
    bool line_open_ = false;

    uint8_t rx_[fifo_size] = {};
    std::size_t rx_head_ = 0;
    std::size_t rx_count_ = 0;
    uint8_t last_rbr_ = 0;
    bool timeout_ = false;
    bool dcd_hold_ = false;

    uint8_t ier_ = 0, fcr_ = 0, lcr_ = 0, mcr_ = 0, lsr_errors_ = 0, msr_ = 0, scr_ = 0;
    uint8_t dll_ = 0, dlm_ = 0;
    bool thre_pending_ = false;
    bool thr_full_ = false;  // a byte the host could not take yet
    uint8_t thr_byte_ = 0;
    bool modem_due_ = true;  // the line's modem lines are asked at the next MSR read
    bool thr_was_empty_ = true;
    bool irq_active_ = false;
    unsigned last_access_ = no_access;

    // What the host line was last told; it hears only of changes.
    uint16_t applied_divisor_ = 0;
    LineFormat applied_format_;
    bool format_applied_ = false;
    bool control_applied_ = false;
    bool applied_dtr_ = false;
    bool applied_rts_ = false;
};

}  // namespace pc
