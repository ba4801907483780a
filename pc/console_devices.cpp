#include "pc/console_devices.h"

#include "pc/console_host.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/multitasker.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc {
namespace {

struct ConsoleHosts {
    ScreenHost* screen = nullptr;
    KeyboardHost* keyboard = nullptr;
};

ConsoleHosts& hosts() {
    static ConsoleHosts h;
    return h;
}

}  // namespace

void attach_screen(ScreenHost* screen) { hosts().screen = screen; }
void attach_keyboard(KeyboardHost* keyboard) { hosts().keyboard = keyboard; }
ScreenHost* screen_host() { return hosts().screen; }
KeyboardHost* keyboard_host() { return hosts().keyboard; }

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
