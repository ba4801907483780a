// Terminal I/O: what the caller and the sysop see and type. Output goes to
// the local screen (through the local ANSI interpreter) and to the caller's
// line; input comes from the local keyboard and the line, with the caller's
// time limits and the sysop's hot keys.
#pragma once

#include <array>
#include <cstdint>

// --- output and colour ---

// PC colour number -> ANSI colour digit (PC orders blue-green-red, ANSI
// red-green-blue).
inline constexpr std::array<char, 8> ansi_digit_table = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The size of term_printf's work buffer; longer text is cut to one less.
inline constexpr int term_printf_buffer_size = 1024;

// One character to the local screen and, with a remote caller who still has
// carrier, to the line (a line feed goes out as LF CR). Low 8 bits are used.
void term_putc(int c);
void term_puts(const char* s);
// Formats into a bounded work buffer and sends it with term_putc. Returns
// the length the formatter reported, even when the text was cut.
int term_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Colours as PC numbers: foreground 0-15, background 0-15 (8-15 blink).
void term_set_color(int fg, int bg);
void term_clear_screen();
void term_goto_xy(int column, int row);
// The SGR sequence that sets attribute `attr` (low byte) completely;
// `buffer` holds at least 16 bytes. Returns `buffer`.
char* ansi_from_attr(int attr, char* buffer);

// --- local ANSI interpreter (rows 1-23 of the local screen) ---

void local_ansi_putc(int ch);
void local_ansi_puts(const char* s);
// The attribute after applying one SGR parameter to `attr`.
int attr_from_sgr(int attr, int parameter);
// Forget any half-received sequence and the saved cursor (tests).
void local_ansi_reset();

// --- input, time limits and hot keys ---

// Waits for a key: 1-255 a local character, 256 + scan code an extended
// local key, 0-255 a byte from the caller. Ends the door on carrier loss,
// inactivity or used-up time; carries out the sysop's hot keys itself.
int term_getch();
// Reads a line into `buffer` (at most size - 1 characters, no Enter).
char* term_gets(char* buffer, int size);
// Takes one local key: 0 when it was a hot key and was carried out,
// otherwise its value.
int hot_key_dispatch();
char* append_char(char* s, int k);

// Key values of the local keyboard's extended keys (256 + scan code).
inline constexpr int key_alt_d = 0x120;
inline constexpr int key_f6 = 0x140;
inline constexpr int key_f7 = 0x141;
inline constexpr int key_f9 = 0x143;
inline constexpr int key_f10 = 0x144;
inline constexpr int key_home = 0x147;
inline constexpr int key_up = 0x148;

// --- status line (rows 24-25) and time accounting ---

inline constexpr int status_buffer_size = 512;
extern bool help_line_shown;
extern char status_buffer[status_buffer_size];

void status_line_draw();
// Whole minutes since log-on (one midnight wrap handled).
int16_t time_on_minutes();
// time_limit - time_on_minutes(); negative once the limit is passed.
int16_t time_left_minutes();
// Seconds since midnight of the current DOS time, hundredths ignored.
int32_t seconds_since_midnight();

// --- sysop chat and shell to DOS ---

// On while the sysop chats; F10 does nothing meanwhile.
extern bool chat_active;
// Until the sysop's Escape: split-screen chat with ANSI, else line chat.
void sysop_chat();
// Line chat's output of a character: at column 80 the row's last word is
// first carried to the next row.
void wrap_putc(int k);
// The command interpreter until EXIT, with the screens, colour, cursor,
// drive and directory put back afterwards.
void shell_to_dos();

// Back to the state of a fresh run: interpreter, help flag, chat flag (tests).
void terminal_reset();
