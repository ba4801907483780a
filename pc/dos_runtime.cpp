// The C run-time's services: console output and line input, printf, delay,
// and the exit with its handlers.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/bios_time.h"
#include "pc/devices.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/format.h"
#include "pc/host/services.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

constexpr std::size_t max_exit_handlers = 32;

}  // namespace

void dos_write(std::string_view text) {
    DosState& d = dos();
    if (d.stdout_route != nullptr) {
        d.stdout_route(text);
    } else if (TextConsole* console = text_console()) {
        console->write(text);
    }
}

int dos_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text;
    const bool ok = vformat(text, format, args);
    va_end(args);
    if (!ok) return -1;
    dos_write(text);
    return static_cast<int>(text.size());
}

bool dos_read_line(char* buffer, int size) {
    if (size <= 0) return false;
    buffer[0] = '\0';
    TextConsole* console = text_console();
    machine_flush();
    std::string line;
    if (console == nullptr || !console->read_line(line)) return false;
    note_activity();
    const std::size_t keep = std::min(line.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, line.data(), keep);
    buffer[keep] = '\0';
    return true;
}

void set_stdout_route(void (*route)(std::string_view)) { dos().stdout_route = route; }

void delay(int ms) {
    if (ms <= 0) return;
    machine_flush();
    Clock& c = clock();
    if (!c.is_real()) {
        c.pause(ms);
        machine_entry();
        return;
    }
    auto ms_now = [&] {
        const DateTime t = c.now();
        return static_cast<int64_t>(seconds_of_day(t)) * 1000 + t.hundredths * 10;
    };
    const int64_t start = ms_now();
    for (;;) {
        int64_t elapsed = ms_now() - start;
        if (elapsed < 0) elapsed += 86'400'000;
        if (elapsed >= ms) break;
        const int64_t left = ms - elapsed;
        if (HostWait* wait = host_wait()) {
            wait->wait(static_cast<int>(std::min<int64_t>(left, 55)));
        }
        machine_entry();
    }
}

bool dos_atexit(ExitHandler handler) {
    DosState& d = dos();
    if (d.exit_handlers.size() >= max_exit_handlers) return false;
    d.exit_handlers.push_back(handler);
    return true;
}

void add_shutdown_step(void (*step)()) { dos().shutdown_steps.push_back(step); }

void dos_exit(int code) {
    DosState& d = dos();
    // Taken off the list before each runs, so an exit from inside a handler
    // goes on with the rest instead of starting over.
    while (!d.exit_handlers.empty()) {
        const ExitHandler handler = d.exit_handlers.back();
        d.exit_handlers.pop_back();
        handler();
    }
    machine_flush();
    while (!d.shutdown_steps.empty()) {
        const auto step = d.shutdown_steps.back();
        d.shutdown_steps.pop_back();
        step();
    }
    if (void (*end)(int) = host_services().end) end(code);
    // No host to end the process: a machine wired without one cannot go on.
    std::abort();
}

}  // namespace pc
