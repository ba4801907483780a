// The colour set every setup screen shares, framed boxes, shades and the
// base screen with its title and two bars.
#pragma once

#include <string_view>

#include "setup/ui/screen.h"

struct ScreenTheme {
    ColorPair screen;     // the cleared base screen
    ColorPair title;      // the title on row 0
    ColorPair bar;        // rows 1 and 24, menu-bar entries, pick-list frames and insides
    ColorPair item;       // pick-list labels not selected
    ColorPair highlight;  // the selected label, the active menu-bar entry
    ColorPair shadow;     // the shade behind pick-list boxes
};

// The pairs the setup program runs with.
inline constexpr ScreenTheme setup_theme{
    .screen = {14, 1},
    .title = {14, 1},
    .bar = {0, 7},
    .item = {0, 7},
    .highlight = {1, 3},
    .shadow = {0, 1},
};

// Set once at start-up (scr_set_theme), then only read.
extern ScreenTheme screen_theme;
void scr_set_theme();

inline constexpr int frame_double = 1;
inline constexpr int frame_single = 2;
inline constexpr int frame_blank = 3;

inline constexpr int shade_light = 1;   // B0h
inline constexpr int shade_medium = 2;  // B1h
inline constexpr int shade_dark = 3;    // B2h

// The frame of the inclusive rectangle in the style's characters (any style
// but 1-3 draws double lines); with `fill`, every inner cell becomes a blank
// in the same colours.
void scr_box(int top, int bottom, int left, int right, int style, bool fill, int fg, int bg);
// Every cell of the rectangle, edges included, becomes the pattern's
// character (a pattern other than 1-3 draws the light one).
void scr_shade(int top, int bottom, int left, int right, int fg, int bg, int pattern);
// The screen cleared in the screen pair, the title centred on row 0 in the
// title pair, rows 1 and 24 as blank bars in the bar pair.
void scr_title_screen(std::string_view title);
