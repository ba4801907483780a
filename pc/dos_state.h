// The DOS state the machine's DOS services share: int 21h, the BIOS timer
// and the run-time library's console and exit services. Held in the machine
// record (machine_state.h, which gives dos()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/host/services.h"

namespace pc {

inline constexpr int drive_count = 26;

struct DosState {
    uint8_t version_major = 6;
    uint8_t version_minor = 22;
    int current_drive = 2;
    std::array<std::string, drive_count> dirs;  // current directory of each other drive
    int64_t date_offset_days = 0;               // set-date on a clock we cannot set
    int64_t last_day = -1;
    int64_t last_stamp = -1;  // time of day (hundredths) of the last tick-word update
    int last_date = 0;
    std::vector<ExitHandler> exit_handlers;
    std::vector<void (*)()> shutdown_steps;
    void (*stdout_route)(std::string_view) = nullptr;
};

// Today's day number (days since 1970-01-01) as DOS sees it: the clock's
// date moved by a set-date.
int64_t today_days(const DateTime& t);

// Where standard output goes while a device has taken the screen over
// (the video teletype); nullptr gives it back to the text console.
void set_stdout_route(void (*route)(std::string_view text));

// The BIOS timer: int 1Ah and the tick word at 0040:006C kept up to date.
void install_bios_timer();
// The DOS services of int 21h.
void install_dos_int21();
// The exec service on int 21h and the environment ("NAME=value" strings).
void install_exec_service(const std::vector<std::string>& environment);

}  // namespace pc
