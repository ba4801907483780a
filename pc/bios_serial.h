// The ROM BIOS serial service on int 14h, working the UARTs through their
// ports as the BIOS does. Its entry carries no FOSSIL signature.
#pragma once

namespace pc {

void install_bios_serial();

}  // namespace pc
