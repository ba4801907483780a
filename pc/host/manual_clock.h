// The clock tests run the machine on.
#pragma once

#include <cstdint>

#include "pc/host/services.h"

namespace pc {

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
    int64_t days_ = 0;      // days since 1970-01-01
    int64_t ms_of_day_ = 0;
    int idle_step_ms_ = 0;
};

}  // namespace pc
