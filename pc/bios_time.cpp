#include "pc/bios_time.h"

#include <algorithm>

namespace pc {
namespace {

constexpr int64_t ms_per_day = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

int64_t days_from_date(int year, int month, int day) { return days_from_civil(year, month, day); }

void date_from_days(int64_t days, int& year, int& month, int& day) {
    civil_from_days(days, year, month, day);
}

uint32_t ticks_at(const DateTime& t) {
    const int64_t ms = static_cast<int64_t>(seconds_of_day(t)) * 1000 + t.hundredths * 10;
    return static_cast<uint32_t>(std::min<int64_t>(ms * timer_input_hz / (65536LL * 1000), ticks_per_day - 1));
}

int64_t ms_of_tick(int64_t tick) {
    if (tick >= ticks_per_day) return ms_per_day;
    return (tick * 65'536'000 + timer_input_hz - 1) / timer_input_hz;
}

int32_t seconds_of_day(const DateTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

bool valid_date(int year, int month, int day) {
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int limit = days_in[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= limit;
}

int day_of_week(int year, int month, int day) {
    const int64_t days = days_from_civil(year, month, day);  // 1970-01-01 was a Thursday
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

}  // namespace pc
