// The 8086 register set as software interrupts see it.
#pragma once

#include <cstdint>

namespace pc {

// One byte half of a word register, usable on both sides of an assignment:
// r.ah() = 0x0F;  uint8_t mode = r.al();
class ByteRef {
public:
    constexpr ByteRef(uint16_t& word, bool high) : word_(word), high_(high) {}
    constexpr operator uint8_t() const {
        return static_cast<uint8_t>(high_ ? word_ >> 8 : word_ & 0xFF);
    }
    constexpr ByteRef& operator=(uint8_t v) {
        word_ = high_ ? static_cast<uint16_t>((word_ & 0x00FF) | (v << 8))
                      : static_cast<uint16_t>((word_ & 0xFF00) | v);
        return *this;
    }
    constexpr ByteRef& operator=(const ByteRef& other) { return *this = static_cast<uint8_t>(other); }

private:
    uint16_t& word_;
    bool high_;
};

inline constexpr uint16_t flag_carry = 0x0001;
inline constexpr uint16_t flag_zero = 0x0040;
inline constexpr uint16_t flag_interrupt = 0x0200;

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0;
    // The program buffer that DS:DX or DS:SI designates for services that take
    // one (get/change directory). Program data does not live in machine memory.
    char* buffer = nullptr;
    // The second program buffer, for a service that takes one at ES:BX
    // (exec's command tail, as text without its length byte and CR).
    const char* es_buffer = nullptr;

    constexpr ByteRef al() { return {ax, false}; }
    constexpr ByteRef ah() { return {ax, true}; }
    constexpr ByteRef bl() { return {bx, false}; }
    constexpr ByteRef bh() { return {bx, true}; }
    constexpr ByteRef cl() { return {cx, false}; }
    constexpr ByteRef ch() { return {cx, true}; }
    constexpr ByteRef dl() { return {dx, false}; }
    constexpr ByteRef dh() { return {dx, true}; }

    constexpr bool carry() const { return (flags & flag_carry) != 0; }
    constexpr void set_carry(bool on) {
        flags = static_cast<uint16_t>(on ? flags | flag_carry : flags & ~flag_carry);
    }
};

}  // namespace pc
