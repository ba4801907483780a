#include "pc/crt.h"

#include "pc/bios_time.h"
#include "pc/dos.h"

namespace pc {
namespace {

uint32_t rand_state = 1;

}  // namespace

void crt_srand(uint32_t seed) { rand_state = seed; }

int crt_rand() {
    rand_state = rand_state * 1103515245u + 12345u;
    return static_cast<int>((rand_state >> 16) & 0x7FFF);
}

int64_t crt_time() {
    const DosDate d = dos_get_date();
    const DosTime t = dos_get_time();
    return days_from_date(d.year, d.month, d.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace pc
