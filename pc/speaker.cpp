#include "pc/speaker.h"

#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/machine.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

SpeakerState& speaker() { return machine().speaker; }

void update_tone() {
    SpeakerState& s = speaker();
    const bool on = (s.port61 & 0x03) == 0x03 && s.count_loaded;
    if (on && !s.sounding) {
        if (ScreenHost* host = screen_host()) host->bell();
    }
    s.sounding = on;
}

void write_control(uint8_t value) {
    SpeakerState& s = speaker();
    if ((value >> 6) != 2) return;  // channels 0 and 1 are not the speaker's
    const uint8_t access = (value >> 4) & 0x03;
    if (access == 0) return;        // counter latch: nothing to change
    s.access = access;
    s.high_next = false;
    s.count_loaded = false;
    update_tone();
}

void write_count(uint8_t value) {
    SpeakerState& s = speaker();
    switch (s.access) {
    case 1:
        s.count = value;
        s.count_loaded = true;
        break;
    case 2:
        s.count = static_cast<uint16_t>(value << 8);
        s.count_loaded = true;
        break;
    default:
        if (!s.high_next) {
            s.count = static_cast<uint16_t>((s.count & 0xFF00) | value);
            s.high_next = true;
        } else {
            s.count = static_cast<uint16_t>((s.count & 0x00FF) | (value << 8));
            s.high_next = false;
            s.count_loaded = true;
        }
        break;
    }
    update_tone();
}

}  // namespace

void speaker_install() {
    claim_ports(0x42, 0x43, PortHandler{
        [](uint16_t port) -> uint8_t {
            const SpeakerState& s = speaker();
            return port == 0x42 ? static_cast<uint8_t>(s.count) : 0xFF;
        },
        [](uint16_t port, uint8_t value) {
            if (port == 0x43) write_control(value);
            else write_count(value);
        }});
    claim_ports(0x61, 0x61, PortHandler{
        [](uint16_t) { return speaker().port61; },
        [](uint16_t, uint8_t value) {
            speaker().port61 = value;
            update_tone();
        }});
}

bool speaker_sounding() { return speaker().sounding; }

double speaker_frequency() {
    const SpeakerState& s = speaker();
    if (!s.count_loaded) return 0.0;
    return static_cast<double>(timer_input_hz) / (s.count == 0 ? 65536.0 : s.count);
}

}  // namespace pc
