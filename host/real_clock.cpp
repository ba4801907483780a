#include "host/real_clock.h"

#include <ctime>

namespace host {

pc::DateTime RealClock::now() {
    // The machine reads the clock at every port access; the coarse clock
    // (a few ms) is far finer than anything it derives from it (10 ms
    // hundredths, 55 ms ticks) and costs a fraction of the precise one.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    // localtime_r costs a time-zone lookup; the machine asks often, the
    // answer changes once a second.
    static time_t cached_second = -1;
    static std::tm cached{};
    if (ts.tv_sec != cached_second) {
        ::localtime_r(&ts.tv_sec, &cached);
        cached_second = ts.tv_sec;
    }
    pc::DateTime t;
    t.year = cached.tm_year + 1900;
    t.month = cached.tm_mon + 1;
    t.day = cached.tm_mday;
    t.hour = cached.tm_hour;
    t.minute = cached.tm_min;
    t.second = cached.tm_sec;
    t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
    return t;
}

}  // namespace host
