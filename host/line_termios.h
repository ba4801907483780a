// Terminal settings for caller lines: raw mode, speed and data format.
#pragma once

#include <termios.h>

#include <cstdint>

#include "pc/host/services.h"

namespace host {

// The highest standard speed not above `bps` (at least 50).
speed_t termios_speed(uint32_t bps);

// Raw bytes both ways, no echo, no signals, no flow-control characters, no
// parity marking (a received FFh is data). A modem line also ignores the
// carrier for reading (it is watched through the modem lines), keeps DTR up
// when closed (no HUPCL) and paces output by CTS.
void make_raw(termios& t, bool modem);

void apply_format(termios& t, const pc::LineFormat& format);

}  // namespace host
