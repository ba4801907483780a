// The BIOS timer's tick arithmetic and the calendar the DOS date uses.
#pragma once

#include <cstdint>

#include "pc/host/services.h"

namespace pc {

// The 8253/8254 timer's input clock: 14.31818 MHz / 12. Channel 0 divides it
// by 65536 for the BIOS tick (about 18.2 a second); channel 2 sounds the
// speaker.
inline constexpr int64_t timer_input_hz = 1'193'182;
inline constexpr uint32_t ticks_per_day = 0x1800B0;  // 1573040, BIOS wrap value

// BIOS tick count for a time of day. The BIOS wraps at ticks_per_day, a
// little short of a whole day at the timer's rate, so the day's last tick
// lasts until midnight.
uint32_t ticks_at(const DateTime& t);
// The first millisecond of the day at which ticks_at() reaches `tick`;
// ticks_per_day is midnight.
int64_t ms_of_tick(int64_t tick);
// Seconds since midnight, hundredths ignored.
int32_t seconds_of_day(const DateTime& t);
bool valid_date(int year, int month, int day);
int day_of_week(int year, int month, int day);  // 0 = Sunday
int64_t days_from_date(int year, int month, int day);  // days since 1970-01-01
void date_from_days(int64_t days, int& year, int& month, int& day);

}  // namespace pc
