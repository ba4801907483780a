// The OK and Cancel buttons of the forms: ten characters, red on light grey,
// drawn with scr_print_at.
#pragma once

#include <string_view>

inline constexpr int button_fg = 4;
inline constexpr int button_bg = 7;

inline constexpr std::string_view ok_plain = "    OK    ";
inline constexpr std::string_view ok_focused = ">>> OK <<<";
inline constexpr std::string_view cancel_plain = "  Cancel  ";
inline constexpr std::string_view cancel_focused = ">>Cancel<<";
