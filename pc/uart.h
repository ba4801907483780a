// The PC's serial ports: an 8250, 16450 or 16550 UART at each of 3F8h,
// 2F8h, 3E8h and 2E8h, wired to an interrupt request line through OUT2,
// each bound to a caller line.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class Line;

enum class UartModel : uint8_t { i8250, i16450, i16550 };

inline constexpr std::array<uint16_t, 4> com_base{0x3F8, 0x2F8, 0x3E8, 0x2E8};
inline constexpr std::array<int, 4> com_usual_irq{4, 3, 4, 3};

// Installs the four ports. lines[i] (nullptr: nothing attached) is opened
// when the program first touches port i; irqs[i] is the request line the
// port is jumpered to.
void install_uarts(UartModel model, const std::array<Line*, 4>& lines, const std::array<int, 4>& irqs);

}  // namespace pc
