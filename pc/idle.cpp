#include "pc/idle.h"

#include <cstdint>

#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

constexpr int64_t ticks_per_day_i = ticks_per_day;

}  // namespace

int ms_until_next_tick() {
    const DateTime now = clock().now();
    const int64_t ms = static_cast<int64_t>(seconds_of_day(now)) * 1000 + now.hundredths * 10;
    const int64_t tick = ticks_at(now);
    int64_t& waited_for = machine().idle.waited_for;
    int64_t target = tick + 1;
    // Never more than one tick ahead of what the clock shows (and a clock
    // set back, or midnight, starts afresh).
    if (waited_for >= target && waited_for <= tick + 1) target = waited_for + 1;
    if (target > ticks_per_day_i) target = ticks_per_day_i;
    waited_for = target;
    const int64_t left = ms_of_tick(target) - ms;
    return static_cast<int>(left < 1 ? 1 : (left > 110 ? 110 : left));
}

void idle_until_next_tick() { machine_idle(ms_until_next_tick()); }

void idle_reset() { machine().idle = IdleState{}; }

}  // namespace pc
