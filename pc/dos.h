// DOS and C run-time services for the programs: interrupt vectors, date and
// time, drive and directory, console output and line input, delays, and the
// exit-handler list. Each wrapper issues the DOS call a DOS program would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace pc {

// int 21h AH=35h / AH=25h
FarPtr dos_get_vector(uint8_t n);
void dos_set_vector(uint8_t n, FarPtr handler);

struct DosDate { int year, month, day, day_of_week; };
struct DosTime { int hour, minute, second, hundredths; };
DosDate dos_get_date();                       // AH=2Ah
bool dos_set_date(int year, int month, int day);  // AH=2Bh; false when refused
DosTime dos_get_time();                       // AH=2Ch

int dos_get_drive();                          // AH=19h, 0 = A:
void dos_set_drive(int drive);                // AH=0Eh
// AH=47h: current directory of `drive` (0 = default, 1 = A:) without drive
// and leading backslash, at most 63 characters; false for an invalid drive.
bool dos_get_cur_dir(int drive, std::string& dir);
bool dos_change_dir(std::string_view path);   // AH=3Bh

// BIOS int 1Ah AH=00h: ticks since midnight (18.2 a second).
uint32_t bios_ticks();

// The program's standard output (code page 437). Before the screen is taken
// over it goes to the host's text console (the sysop's terminal as text).
void dos_write(std::string_view text);
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Echoed console line input, ended by Enter. Stores at most size - 1
// characters and a NUL; the rest of a longer line is dropped. False at end
// of input (nothing can ever be typed).
bool dos_read_line(char* buffer, int size);
// int 21h AX=4400h: the device information word of an open handle (0-2 on
// this machine), or -1. Bit 7: a character device; with it, bit 0 console
// input, bit 1 console output, bit 2 the NUL device.
int dos_device_info(int handle);
inline constexpr uint16_t device_info_con = 0x80D3;
inline constexpr uint16_t device_info_nul = 0x8084;
inline constexpr uint16_t device_is_device = 0x0080;
inline constexpr uint16_t device_console_input = 0x0001;

// Wait `ms` milliseconds of machine time, giving up the processor meanwhile.
void delay(int ms);

// The run-time library's exit-handler list and exit.
using ExitHandler = void (*)();
bool dos_atexit(ExitHandler handler);  // false when the list is full (32)
// Runs the exit handlers (last registered first, each once), then the host's
// shutdown steps, then has the host end the process.
[[noreturn]] void dos_exit(int code);

}  // namespace pc
