// Call set-up: the record of the current call, the command line, the first
// five configuration lines, the local logon and the BBS drop files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/file.h"

// Everything the door knows about the call. The member initialisers are the
// values before the start-up runs; a field no step fills keeps its value,
// which is how a local call gets security 0 and 60 minutes.
struct CallContext {
    char user_name[81] = {};
    char door_title[81] = {};
    char alias[81] = {};
    int16_t ansi_enabled = 1;
    int16_t security = 0;
    int16_t time_limit = 60;      // minutes, counted from log-on
    int32_t baud = 0;             // 0: a local call (there is no other local flag)
    int32_t locked_baud = 0;      // 0: the port is not locked
    int16_t irq = 0;              // 0: the port's usual IRQ
    char drop_path[81] = {};      // ends in a backslash once set
    int16_t port = 0;             // 1 = COM1; 0 in a local call
    int16_t logon_hour = 0;
    int16_t logon_minute = 0;
    int16_t logon_second = 0;
};

extern CallContext call_context;

// What call set-up shares with the drop-file readers while it reads the
// configuration and drop files.
struct CallSetup {
    pc::File file;                      // the text file being read
    std::array<char, 256> line{};       // drop_read_line's buffer
    std::string current_file_name;      // named in error messages
    int argc = 0;                       // the command line, for later steps
    char** argv = nullptr;
};

extern CallSetup call_setup;

// Back to the state of a fresh run (tests).
void call_reset();

// --- start-up and shut-down ---

// Fills call_context from the command line, configuration lines 1-5 and the
// drop file (or a local logon), opens and sets the serial port, installs
// call_end as an exit handler, notes the log-on time, clears the local
// screen and draws the status line. Ends the program with a message and
// exit code 1 on a start-up error.
void call_start(int argc, char** argv);
// The exit handler: the caller's colour back to light grey on black, a
// second's pause, the port closed, the local screen cleared.
void call_end();

// --- configuration lines 1-5 and the local logon ---

struct CallConfig {
    bool local = false;      // argument 2 was LOCAL (any case)
    std::string bbs_type;    // configuration line 1, upper-cased; only when not local
};

// Reads configuration lines 1-5 (argument 1 names the file and is upper-cased
// in place); logs a local caller on. Ends the program with a message on error.
CallConfig read_call_config(int argc, char** argv);
// Asks for the caller's name on the local console until one is typed.
void local_logon();

// --- drop files ---

// Runs the reader that belongs to `bbs_type` (upper case), or ends the
// program with "Invalid BBS type".
void read_drop_file(std::string_view bbs_type);
void read_door_sys();
void read_dorinfo_def();
void read_callinfo_bbs();
void read_sfdoors_dat();
void read_chain_txt();
void read_tribbs_sys();
void read_pcboard_sys();

// --- shared helpers ---

// The next line of call_setup.file without its line end (valid until the
// next call); ends the program with "Error reading file" when none is left.
std::string_view drop_read_line();
// "Error reading file" for current_file_name, then the end of the program.
[[noreturn]] void drop_read_error();
bool file_exists(std::string_view dos_name);
// Opens `name` in drop_path as call_setup.file, naming it in
// current_file_name; ends the program when it is missing or will not open.
void open_drop_file(std::string_view name, pc::OpenMode mode);

// One line of a DOS text file without its line end: at most size - 1
// characters are stored and the rest of a longer line is skipped, so an
// over-long line never shifts the lines after it. False at the end.
bool read_text_line(pc::File& file, char* buffer, int size);

// The leading decimal value of `text` as atol reads it: leading white space,
// an optional sign, digits up to the first other character; 0 without
// digits. Digits beyond 32 bits wrap as in a 32-bit long instead of being
// undefined.
int32_t decimal_value(std::string_view text);
// The low 16 bits as a signed number.
inline int16_t low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Removes leading and trailing blanks in place (tabs stay).
void strip_blanks(std::string& text);
// ASCII upper case, as the DOS run-time's toupper.
void upper_case(char* text);
void upper_case(std::string& text);

// Copies `text` into a fixed string field, cut to what the field holds.
template <std::size_t N>
void set_text(char (&field)[N], std::string_view text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n > 0) std::memcpy(field, text.data(), n);
    field[n] = '\0';
}
