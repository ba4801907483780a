#include "pc/idle.h"

#include <cstdint>

#include "pc/clock.h"
#include "pc/host_api.h"
#include "pc/machine.h"

namespace pc {

int ms_until_next_tick() {
    const DateTime now = clock().now();
    const int64_t ms = static_cast<int64_t>(seconds_of_day(now)) * 1000 + now.hundredths * 10;
    const int64_t next_tick = static_cast<int64_t>(ticks_at(now)) + 1;
    // The first millisecond at which ticks_at() reaches next_tick.
    const int64_t due = (next_tick * 65'536'000 + 1'193'179) / 1'193'180;
    const int64_t left = due - ms;
    return static_cast<int>(left < 1 ? 1 : (left > 55 ? 55 : left));
}

void idle_until_next_tick() { machine_idle(ms_until_next_tick()); }

}  // namespace pc
