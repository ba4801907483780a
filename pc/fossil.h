// A FOSSIL serial driver on int 14h, serving one caller line for whichever
// port number the program asks for, as a BBS's own driver is set up to.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc {

class Line;

// Where the driver's entry lies: the word at offset 6 is its signature 1954h
// and the byte at offset 8 the highest function it serves.
inline constexpr FarPtr fossil_entry{0xD800, 0x0000};

// Points int 14h at the driver. The line is opened by the initialise call.
void install_fossil(Line* line);

}  // namespace pc
