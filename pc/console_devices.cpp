#include "pc/console_devices.h"

#include "pc/devices.h"
#include "pc/host/services.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/multitasker.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc {
void install_console_devices(const MachineConfig& config) {
    video_install(config.adapter);
    keyboard_install(config.sysop_present);
    speaker_install();
    multitasker_install(config.host);
    add_poller([] {
        if (ScreenHost* screen = screen_host()) screen->poll();
    });
}

}  // namespace pc
