// Keys from DOS console input without echo. A read yields a character code
// 1-255, or 0, after which the next read yields the scan code of an
// extended key.
#pragma once

#include <cstdint>

namespace key {
// Character codes.
inline constexpr int backspace = 8;
inline constexpr int tab = 9;
inline constexpr int enter = 13;
inline constexpr int enter_alt = 28;  // accepted as Enter where screens read keys themselves
inline constexpr int esc = 27;
// Scan codes of extended keys.
inline constexpr int shift_tab = 15;
inline constexpr int f1 = 59;
inline constexpr int f3 = 61;
inline constexpr int f10 = 68;
inline constexpr int home = 71;
inline constexpr int up = 72;
inline constexpr int left = 75;
inline constexpr int right = 77;
inline constexpr int end = 79;
inline constexpr int down = 80;
inline constexpr int ins = 82;
inline constexpr int del = 83;
}  // namespace key

// Waits for the next key code (int 21h AH=07h).
int scr_read_key();
