#include "pc/idle.h"

#include <algorithm>
#include <cstdint>

#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

constexpr int64_t ticks_per_day_i = ticks_per_day;
// The host's coarse clock lags the true time by a few ms, and reads in
// hundredths: a release lasts this much longer, so that the program wakes
// to find the new tick or second and not the old one a moment before it.
constexpr int clock_lag_ms = 5;

int64_t ms_of_day(const DateTime& now) { return static_cast<int64_t>(seconds_of_day(now)) * 1000 + now.hundredths * 10; }

int ms_until_next_second() {
    const DateTime now = clock().now();
    return static_cast<int>(1000 - ms_of_day(now) % 1000);
}

}  // namespace

int ms_until_next_tick() {
    const DateTime now = clock().now();
    const int64_t ms = ms_of_day(now);
    const int64_t target = std::min<int64_t>(ticks_at(now) + 1, ticks_per_day_i);
    const int64_t left = ms_of_tick(target) - ms;
    return static_cast<int>(left < 1 ? 1 : (left > 110 ? 110 : left));
}

void idle_saw_ticks() {
    machine().idle.saw_ticks = true;
    note_look();
}

// A program's read of the tick word (machine.h): idle_saw_ticks, in line.
void memory_detail::saw_tick_word() { idle_saw_ticks(); }

void idle_saw_time() {
    machine().idle.saw_time = true;
    note_look();
}

void idle_saw_output_waiting() { machine().idle.output_waiting = true; }

int release_ms() {
    IdleState& s = machine().idle;
    int ms = longest_release_ms;
    if (s.saw_ticks) {
        ms = ms_until_next_tick();
    } else if (s.saw_time) {
        ms = std::min(ms, ms_until_next_second());
    }
    if ((s.saw_ticks || s.saw_time) && clock().is_real()) ms += clock_lag_ms;
    if (s.output_waiting) ms = std::min(ms, output_wait_ms);
    s.saw_ticks = false;
    s.saw_time = false;
    s.output_waiting = false;
    return ms;
}

void idle_release() { machine_idle(release_ms()); }

void idle_reset() { machine().idle = IdleState{}; }

}  // namespace pc
