// Draws the PC's text screen on a real terminal with ncursesw: the code
// page 437 glyph of every cell, the 16 colours (bright as bold where the
// terminal has only 8), blink, and the hardware cursor's place and shape.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "pc/video.h"

struct screen;  // ncurses SCREEN

namespace host {

class ScreenRenderer {
public:
    ScreenRenderer() = default;
    ScreenRenderer(const ScreenRenderer&) = delete;
    ScreenRenderer& operator=(const ScreenRenderer&) = delete;
    ~ScreenRenderer();

    // Takes the terminal on these descriptors into full-screen mode. False
    // with `error` set when the terminal type is unknown.
    bool start(int in_fd, int out_fd, std::string& error);
    // Back to the terminal's normal mode, for a while (suspend, resume) or
    // for good (stop).
    void suspend();
    void resume();
    void stop();
    bool active() const { return screen_ != nullptr && !suspended_; }

    // Sends what changed since the last frame (everything after a resize
    // or resume, or with `force`).
    void draw(const pc::VideoView& view, bool force = false);
    // The terminal's window size changed (or may have): rows, columns.
    void resize(int rows, int columns);
    void bell();

private:
    struct ShadowCursor {
        int row = -1, col = -1;
        bool visible = false;
        int shape = 0;
    };
    short pair_for(int fg, int bg);
    static ShadowCursor cursor_of(const pc::VideoView& view);
    bool unchanged(const pc::VideoView& view) const;
    void draw_note(const std::string& text);
    void set_cursor_shape(int shape);
    void write_direct(const std::string& bytes);

    screen* screen_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    bool suspended_ = false;
    bool valid_ = false;  // drawn_ matches the terminal
    std::array<uint8_t, 80 * pc::screen_rows * 2> drawn_{};  // the cells as last sent
    uint8_t shadow_mode_ = 0xFF;
    bool shadow_blink_ = true;
    ShadowCursor cursor_;
    int rows_ = 0, columns_ = 0;
    int colours_ = 0;  // 0 none, 8, or 16
    std::map<int, short> pairs_;
    short next_pair_ = 1;
    const char* set_shape_cap_ = nullptr;    // Ss: DECSCUSR
    const char* reset_shape_cap_ = nullptr;  // Se
    int sent_shape_ = 0;  // the DECSCUSR shape the terminal has (0: its own)
    std::string pending_shape_;
};

}  // namespace host
