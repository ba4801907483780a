// The setup program: start-up, the menu bar and its drop-downs, and the
// three editors that write the door's configuration file, its start-up
// batch file and COLORS.DAT.
#pragma once

#include <functional>

#include "pc/file.h"

// ---- start-up, menu bar, end ----------------------------------------------

// The program's entry. Takes no arguments and never returns: the program
// ends through setup_exit.
[[noreturn]] void setup_start();
// The menu bar with one drop-down always open, for the rest of the run.
[[noreturn]] void menu_bar_run();
// The Setup drop-down; the key code that ended it, as the menu bar reads it.
int setup_dropdown();
// The farewell line, then exit code 0.
[[noreturn]] void setup_exit();
// The base screen with the program's title and the two grey bars.
void setup_title_screen();

// ---- Quit and About --------------------------------------------------------

int quit_dropdown();
int about_dropdown();
// The dialogs behind the two drop-downs' items. Enter on OK in the Quit
// dialog ends the program; otherwise both restore the screen under them.
void quit_dialog();
void about_box();

// ---- editors -----------------------------------------------------------------

// Each ends with the screen cleared to light grey on black; the caller then
// draws the title screen and the menu bar again.
void config_form();
void batch_form();
void color_editor();

// ---- what the forms share ----------------------------------------------------

// The exit keys of every form field: Esc, F1, F10, Enter, Tab, Shift-Tab.
void form_install_exit_keys();
// A field as an empty strip of B2h characters in green on black.
void form_draw_strip(int row, int column, int length);
// The OK and Cancel buttons on `row`; `focus` is 0 (none), 1 (OK) or 2 (Cancel).
void form_draw_buttons(int row, int ok_column, int cancel_column, int focus);
// The focus on a button: hide the cursor, draw the buttons with this one
// focused, and read one raw key code.
int form_button_key(int row, int ok_column, int cancel_column, int focus);

// Where the focus of a form goes after a stop ended with `code`.
enum class FormMove { stay, next, previous, activate, leave };
FormMove form_move(int code);
// The stop after `code` at `stop`, with stops 1 to `cancel_stop` (OK just
// before Cancel) and 0 for leaving the form. Enter on OK is the form's own
// business: then `ok_pressed` is set and the stop stays.
int form_next_stop(int code, int stop, int ok_stop, int cancel_stop, bool& ok_pressed);

// ---- writing the files -------------------------------------------------------

// Writes the text file `dos_name` through `fill` in one step: the whole new
// file is written beside the old one, forced to disk and put in its place,
// so a full disk or a crash never leaves a half-written file. False (and the
// old file as it was) when any of it fails.
bool write_whole_file(const char* dos_name, const std::function<bool(pc::File&)>& fill);
