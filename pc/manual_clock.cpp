#include "pc/host/manual_clock.h"

#include "pc/bios_time.h"

namespace pc {
namespace {

constexpr int64_t ms_per_day = 86'400'000;

}  // namespace

ManualClock::ManualClock(DateTime start) { set(start); }

void ManualClock::set(const DateTime& t) {
    days_ = days_from_date(t.year, t.month, t.day);
    ms_of_day_ = static_cast<int64_t>(seconds_of_day(t)) * 1000 + t.hundredths * 10;
}

void ManualClock::advance_ms(int64_t ms) {
    ms_of_day_ += ms;
    days_ += ms_of_day_ / ms_per_day;
    ms_of_day_ %= ms_per_day;
    if (ms_of_day_ < 0) {
        ms_of_day_ += ms_per_day;
        --days_;
    }
}

void ManualClock::on_idle(int ms) {
    (void)ms;
    if (idle_step_ms_ > 0) advance_ms(idle_step_ms_);
}

DateTime ManualClock::now() {
    DateTime t;
    date_from_days(days_, t.year, t.month, t.day);
    const int64_t s = ms_of_day_ / 1000;
    t.hour = static_cast<int>(s / 3600);
    t.minute = static_cast<int>(s / 60 % 60);
    t.second = static_cast<int>(s % 60);
    t.hundredths = static_cast<int>(ms_of_day_ % 1000 / 10);
    return t;
}

}  // namespace pc
