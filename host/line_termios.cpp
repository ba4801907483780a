#include "host/line_termios.h"

namespace host {
namespace {

struct SpeedEntry {
    uint32_t rate;
    speed_t code;
};

constexpr SpeedEntry speeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

}  // namespace

speed_t termios_speed(uint32_t bps) {
    speed_t best = B50;
    for (const auto& s : speeds) {
        if (s.rate <= bps) best = s.code;
    }
    return best;
}

void make_raw(termios& t, bool modem) {
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(PARMRK | INPCK | IXON | IXOFF | IXANY | ISTRIP);
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (modem) {
        t.c_cflag |= CLOCAL | CRTSCTS;
        t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    }
}

void apply_format(termios& t, const pc::LineFormat& format) {
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (format.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    if (format.stop_bits == 2) t.c_cflag |= CSTOPB;
    switch (format.parity) {
    case pc::Parity::none: break;
    case pc::Parity::odd: t.c_cflag |= PARENB | PARODD; break;
    case pc::Parity::even: t.c_cflag |= PARENB; break;
    case pc::Parity::mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case pc::Parity::space: t.c_cflag |= PARENB | CMSPAR; break;
    }
}

}  // namespace host
