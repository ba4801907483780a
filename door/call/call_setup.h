// Call set-up: the command line, the first five configuration lines, the
// local logon and the BBS drop files, which together fill call_context.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "door/call/call_context.h"
#include "pc/file.h"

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
void read_door32_sys();

// The next line of call_setup.file without its line end (valid until the
// next call); ends the program with "Error reading file" when none is left.
std::string_view drop_read_line();
// "Error reading file" for current_file_name, then the end of the program.
[[noreturn]] void drop_read_error();
// Opens `name` in drop_path as call_setup.file, naming it in
// current_file_name; ends the program when it is missing or will not open.
void open_drop_file(std::string_view name, pc::OpenMode mode);
