// The board: the door's entry, its screen and the posts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/file.h"

// The program entry; ends the program through dos_exit.
int door_main(int argc, char** argv);

// Draws the board and reads the caller's choice at its prompt, drawing it
// afresh from the data file after each dialogue, until the door ends.
[[noreturn]] void board_show();
// Clears the caller's and the local screen and ends the program (code 0).
[[noreturn]] void door_finish();

// --- the call's start-up and shut-down ---

// Fills call_context from the command line, configuration lines 1-5 and the
// drop file (or a local logon), opens and sets the serial port, installs
// call_end as an exit handler, notes the log-on time, clears the local
// screen and draws the status line. Ends the program with a message and
// exit code 1 on a start-up error.
void call_start(int argc, char** argv);
// The exit handler: the caller's colour back to light grey on black, a
// second's pause, the port closed, the local screen cleared.
void call_end();

// --- the board's settings: configuration lines 6-11 ---

enum DateStyle { DATE_NUMBERS = 1, DATE_SHORT = 2, DATE_FULL = 3 };

struct DoorConfig {
    bool alias_allowed = false;
    int16_t min_read = 0;
    int16_t min_write = 0;
    int16_t min_delete = 0;
    bool may_read = false;     // worked out from the caller's security
    bool may_write = false;
    bool may_delete = false;
    DateStyle date_style = DATE_NUMBERS;
    char data_file[81] = {};
};

extern DoorConfig door_config;

// Fills door_config from the configuration file `config_name` and the
// caller's security; ends the program with exit code 1 when the file
// cannot be opened.
void read_board_config(const char* config_name);

// --- the message data file ---

inline constexpr int post_count = 7;

struct Post {
    char name[20] = {};
    char date[9] = {};
    char line1[80] = {};
    char line2[80] = {};
};

// Oldest first, as the data file holds them.
extern std::array<Post, post_count> board_posts;

// Reads the seven posts from the data file, creating the file when it does
// not exist; ends the program with exit code 99 when it can be neither.
void board_load();
// Saves a new post: the posts now in the file lose their oldest, the new
// one comes last. False when the data file could not be rewritten (it then
// stays as it was).
bool board_save_with(std::string_view name, std::string_view date, std::string_view line1,
                     std::string_view line2);

// Reads seven records from `file` (missing lines read as empty; a file that
// is not open reads as seven empty posts).
void read_posts(pc::File& file, std::array<Post, post_count>& posts);
void write_post(pc::File& file, std::string_view name, std::string_view date, std::string_view line1,
                std::string_view line2);

// Replaces the data file in one step, holding the board's lock so that no
// other door rewrites it meanwhile. `transform` reads the current file (not
// open when there is none) and writes the whole new one; the data file is
// replaced only when it returns true and the new file is safely on disk.
// When the data file is a symbolic link, the file it names is replaced.
// The new file is written beside that file, under `replacement_name` when
// one is given, else unnamed.
bool board_rewrite(const std::function<bool(pc::File& current, pc::File& replacement)>& transform,
                   std::string_view replacement_name = {});
// The lock that serialises rewrites and the creation of the data file: on
// the data file's name with ".LCK" added, beside the file it names.
pc::FileLock board_lock();

// --- the board colours and the lockout list ---

// Foreground colours 1-15, each shown on black.
struct ColorScheme {
    int16_t title_color = 0;    // " From: " and " Date: "
    int16_t message_color = 0;  // the posts' text
    int16_t line_color = 0;     // the rules
    int16_t prompt_color = 0;   // prompts and questions
    int16_t data_color = 0;     // the poster's name and the date
};

extern ColorScheme color_scheme;

// Fills color_scheme from COLORS.DAT; what the file does not give as 1-15
// is drawn at random from 1-14, anew for every call.
void load_colors();
// Ends the door (cleared screen, exit code 0) when LOCKOUT.DAT lists the
// caller's user_name, whatever its letter case.
void check_lockout();

// --- colour codes in post texts ---

// Prints one line of a post, turning ^1-^9, ^A-^F (also with | and in lower
// case) into colours on black, and ends it with a line end. The line ends
// at a NUL, CR or LF and is at most 255 characters long.
void print_coded(const char* text);
// `ch` printed `count` times; nothing for 0 or less.
void print_repeat(char ch, int count);

// --- dates on the board ---

// The date text of a post header for its stored MM-DD date: the date as it
// stands, or a month name and the day ("Feb 5", "Febuary 5"). An empty
// date gives an empty text. At most 12 characters for a well-formed date.
std::string board_date_text(std::string_view stored, DateStyle style);

// --- new posts and deletions ---

// The new-post dialogue; returns to the board in every case.
void compose_post();
// Line 1 of a new post, at most size - 1 characters; when it fills up, its
// unfinished last word moves into `line2`.
void edit_first_line(char* line1, char* line2, int size);
// Line 2, going on from what line 1 carried over, at most size - 1 characters.
void edit_second_line(char* line2, int size);
// True when a line holds an entry of BADWORDS.DAT (the caller has been told
// and logged in BADWORDS.ERR).
bool bad_word_check(const char* line1, const char* line2);
// The delete dialogue: blanks the post the caller picks, its date kept.
void delete_post();
