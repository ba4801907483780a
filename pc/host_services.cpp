#include "pc/host/services.h"
#include "pc/host/manual_clock.h"

namespace pc {
namespace {

struct Attached {
    Clock* clock = nullptr;
    HostWait* wait = nullptr;
    TextConsole* console = nullptr;
    FileHost* files = nullptr;
};

Attached& attached() {
    static Attached a;
    return a;
}

}  // namespace

void attach_clock(Clock* c) { attached().clock = c; }
void attach_wait(HostWait* w) { attached().wait = w; }
void attach_text_console(TextConsole* c) { attached().console = c; }
void attach_files(FileHost* f) { attached().files = f; }

Clock& clock() {
    // A machine nobody gave a clock keeps still time rather than crashing.
    static ManualClock fallback;
    return attached().clock != nullptr ? *attached().clock : fallback;
}

HostWait* host_wait() { return attached().wait; }
TextConsole* text_console() { return attached().console; }

FileHost& files() { return *attached().files; }

}  // namespace pc
