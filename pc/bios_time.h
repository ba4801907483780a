// The manual clock for tests, and the tick arithmetic of the BIOS timer.
#pragma once

#include <cstdint>

#include "pc/host_api.h"

namespace pc {

inline constexpr uint32_t ticks_per_day = 0x1800B0;  // 1573040, BIOS wrap value

// BIOS tick count for a time of day (PIT 1193180 Hz / 65536).
uint32_t ticks_at(const DateTime& t);
// Seconds since midnight, hundredths ignored.
int32_t seconds_of_day(const DateTime& t);
bool valid_date(int year, int month, int day);
int day_of_week(int year, int month, int day);  // 0 = Sunday
int64_t days_from_date(int year, int month, int day);  // days since 1970-01-01
void date_from_days(int64_t days, int& year, int& month, int& day);

// A clock that moves only when told: set it to any date and time, advance
// it, and optionally let every idle call advance it by a fixed step.
class ManualClock final : public Clock {
public:
    explicit ManualClock(DateTime start = {2026, 12, 22, 12, 0, 0, 0});
    DateTime now() override;
    void on_idle(int ms) override;
    bool is_real() const override { return false; }
    void pause(int ms) override { advance_ms(ms); }

    void set(const DateTime& t);
    void advance_ms(int64_t ms);
    // Each idle call advances the clock by `ms` (0: idle does not move it).
    void set_idle_step(int ms) { idle_step_ms_ = ms; }

private:
    int64_t days_ = 0;      // days since 1980-01-01
    int64_t ms_of_day_ = 0;
    int idle_step_ms_ = 0;
};

}  // namespace pc
