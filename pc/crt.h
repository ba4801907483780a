// C run-time services beyond files and the console: the pseudo-random
// generator and the calendar time, as a DOS compiler's library gives them.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr int crt_rand_max = 32767;

void crt_srand(uint32_t seed);
// The next value of the generator, 0 to 32767.
int crt_rand();
// Seconds since 1970-01-01 00:00 of the DOS date and time (local time taken
// as it is, as DOS without a time zone does).
int64_t crt_time();

}  // namespace pc
