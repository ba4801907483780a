// int 1Ah and the BIOS tick word at 0040:006C, both read off the one clock.
#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/host/services.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

constexpr uint16_t bda_segment = 0x0040;
constexpr uint16_t bda_ticks = 0x006C;
constexpr uint16_t bda_midnight = 0x0070;

void refresh_tick_word() {
    const DateTime now = clock().now();
    DosState& d = dos();
    // Called at every machine entry; most find the clock where it was.
    const int64_t stamp = static_cast<int64_t>(seconds_of_day(now)) * 100 + now.hundredths;
    const int date = now.year * 10000 + now.month * 100 + now.day;
    if (stamp == d.last_stamp && date == d.last_date) return;
    d.last_stamp = stamp;
    d.last_date = date;
    const int64_t day = today_days(now);
    if (d.last_day >= 0 && day != d.last_day) pokeb(bda_segment, bda_midnight, 1);
    d.last_day = day;
    const uint32_t ticks = ticks_at(now);
    pokew(bda_segment, bda_ticks, static_cast<uint16_t>(ticks));
    pokew(bda_segment, bda_ticks + 2, static_cast<uint16_t>(ticks >> 16));
}


void bios_int1a(Regs& r) {
    if (r.ah() != 0x00) return;
    refresh_tick_word();
    r.cx = peekw(bda_segment, bda_ticks + 2);
    r.dx = peekw(bda_segment, bda_ticks);
    r.al() = peekb(bda_segment, bda_midnight);
    pokeb(bda_segment, bda_midnight, 0);
}

}  // namespace

int64_t today_days(const DateTime& t) { return days_from_date(t.year, t.month, t.day) + dos().date_offset_days; }

void install_bios_timer() {
    add_poller(refresh_tick_word);
    refresh_tick_word();
    install_service(0x1A, bios_int1a);
}

uint32_t bios_ticks() {
    Regs r;
    r.ah() = 0x00;
    intr(0x1A, r);
    return (static_cast<uint32_t>(r.cx) << 16) | r.dx;
}

}  // namespace pc
