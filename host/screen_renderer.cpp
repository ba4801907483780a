#include "host/screen_renderer.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "host/cp437.h"

namespace host {
namespace {

// PC colour number (blue = 1, red = 4) to curses (red = 1, blue = 4).
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// ncursesw writes the glyphs as the locale's multibyte text.
void use_utf8_ctype() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

const char* string_cap(const char* name) {
    char* cap = tigetstr(name);
    return (cap == nullptr || cap == reinterpret_cast<char*>(-1)) ? nullptr : cap;
}

// DECSCUSR shapes: blinking block, blinking underline.
constexpr int shape_block = 1;
constexpr int shape_underline = 3;

}  // namespace

ScreenRenderer::~ScreenRenderer() { stop(); }

bool ScreenRenderer::start(int in_fd, int out_fd, std::string& error) {
    if (screen_ != nullptr) return true;
    use_utf8_ctype();
    const int in = ::dup(in_fd);
    const int out = ::dup(out_fd);
    in_ = in >= 0 ? ::fdopen(in, "r") : nullptr;
    out_ = out >= 0 ? ::fdopen(out, "w") : nullptr;
    const char* term = std::getenv("TERM");
    if (in_ != nullptr && out_ != nullptr && term != nullptr && *term != '\0') {
        screen_ = newterm(term, out_, in_);
    }
    if (screen_ == nullptr) {
        error = term == nullptr || *term == '\0' ? "TERM is not set" : std::string("unknown terminal type ") + term;
        if (in_ != nullptr) std::fclose(in_);
        else if (in >= 0) ::close(in);
        if (out_ != nullptr) std::fclose(out_);
        else if (out >= 0) ::close(out);
        in_ = out_ = nullptr;
        return false;
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // the keys are ours to read; never hold a frame back for them
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    colours_ = 0;
    if (has_colors() && start_color() == OK) {
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        colours_ = COLORS >= 16 ? 16 : 8;
    }
    set_shape_cap_ = string_cap("Ss");
    reset_shape_cap_ = string_cap("Se");
    getmaxyx(stdscr, rows_, columns_);
    pairs_.clear();
    next_pair_ = 1;
    suspended_ = false;
    valid_ = false;
    cursor_ = ShadowCursor{};
    return true;
}

void ScreenRenderer::suspend() {
    if (!active()) return;
    set_term(screen_);
    if (sent_shape_ != 0 && reset_shape_cap_ != nullptr) write_direct(reset_shape_cap_);
    sent_shape_ = 0;
    curs_set(1);
    endwin();
    suspended_ = true;
}

void ScreenRenderer::resume() {
    if (screen_ == nullptr || !suspended_) return;
    set_term(screen_);
    suspended_ = false;
    valid_ = false;
    cursor_ = ShadowCursor{};
    clearok(curscr, TRUE);
}

void ScreenRenderer::stop() {
    if (screen_ == nullptr) return;
    suspend();
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(out_);
    std::fclose(in_);
    out_ = in_ = nullptr;
    suspended_ = false;
}

short ScreenRenderer::pair_for(int fg, int bg) {
    if (fg == 7 && bg == 0) return 0;  // assume_default_colors made pair 0 light grey on black
    const int key = fg * 16 + bg;
    if (const auto it = pairs_.find(key); it != pairs_.end()) return it->second;
    if (next_pair_ >= COLOR_PAIRS || next_pair_ >= 0x7FFF) return 0;
    auto curses = [](int c) { return static_cast<short>(curses_colour[c & 7] + ((c & 8) ? 8 : 0)); };
    const short pair = next_pair_++;
    init_pair(pair, curses(fg), curses(bg));
    pairs_[key] = pair;
    return pair;
}

void ScreenRenderer::draw_note(const std::string& text) {
    erase();
    int row = 0;
    std::size_t at = 0;
    const auto width = static_cast<std::size_t>(columns_ > 0 ? columns_ : 1);
    while (at < text.size() && row < rows_) {
        std::size_t take = std::min(width, text.size() - at);
        if (at + take < text.size()) {
            const std::size_t space = text.rfind(' ', at + take);
            if (space != std::string::npos && space > at) take = space - at;
        }
        mvaddnstr(row++, 0, text.c_str() + at, static_cast<int>(take));
        at += take;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    curs_set(0);
    cursor_ = ShadowCursor{};
    wnoutrefresh(stdscr);
    doupdate();
    valid_ = false;
}

void ScreenRenderer::set_cursor_shape(int shape) {
    if (set_shape_cap_ == nullptr || sent_shape_ == shape) return;
    // Sent straight after the frame: putp's bytes do not reliably go out
    // through a screen made with newterm.
    const char* sequence = tiparm(set_shape_cap_, shape);
    if (sequence != nullptr) pending_shape_ = sequence;
    sent_shape_ = shape;
}

void ScreenRenderer::write_direct(const std::string& bytes) {
    std::string_view rest = bytes;
    const int fd = ::fileno(out_);
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Where the cursor shows and as what: a block when it covers at least half
// of the cell's scan lines, else an underline.
ScreenRenderer::ShadowCursor ScreenRenderer::cursor_of(const pc::VideoView& view) {
    ShadowCursor cursor;
    cursor.row = view.cursor_row;
    cursor.col = view.cursor_col;
    cursor.visible = view.cursor_visible && view.cursor_row < pc::screen_rows && view.cursor_col < view.columns;
    const int height = view.cursor_end - view.cursor_start + 1;
    cursor.shape = height * 2 >= view.cell_lines ? shape_block : shape_underline;
    return cursor;
}

bool ScreenRenderer::unchanged(const pc::VideoView& view) const {
    const auto bytes = static_cast<std::size_t>(pc::screen_rows * view.columns * 2);
    if (std::memcmp(view.cells, drawn_.data(), bytes) != 0) return false;
    const ShadowCursor cursor = cursor_of(view);
    if (cursor.visible != cursor_.visible) return false;
    return !cursor.visible || (cursor.row == cursor_.row && cursor.col == cursor_.col && cursor.shape == cursor_.shape);
}

void ScreenRenderer::draw(const pc::VideoView& view, bool force) {
    if (!active() || view.cells == nullptr) return;
    const bool fits = rows_ >= pc::screen_rows && columns_ >= 80;
    // The common case, several times a tick while the program waits.
    if (!force && valid_ && fits && view.text && view.mode == shadow_mode_ && view.blink == shadow_blink_ &&
        unchanged(view)) {
        return;
    }
    set_term(screen_);
    if (!fits) {
        if (valid_ || force) {
            draw_note("The sysop screen needs a terminal of 80 x 25; this one is " + std::to_string(columns_) + " x " +
                      std::to_string(rows_) + ". Enlarge it to see the door.");
        }
        return;
    }
    if (!view.text) {
        if (valid_ || force || view.mode != shadow_mode_) {
            char text[64];
            std::snprintf(text, sizeof text, "Video mode %02Xh is not a text mode.", view.mode);
            draw_note(text);
            shadow_mode_ = view.mode;
        }
        return;
    }
    if (!valid_ || view.mode != shadow_mode_ || view.blink != shadow_blink_) force = true;
    if (force) {
        erase();
        clearok(curscr, valid_ ? FALSE : TRUE);
    }
    shadow_mode_ = view.mode;
    shadow_blink_ = view.blink;
    const int cols = view.columns;
    for (int r = 0; r < pc::screen_rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const auto at = static_cast<std::size_t>(2 * (r * cols + c));
            const uint8_t* p = view.cells + at;
            if (!force && drawn_[at] == p[0] && drawn_[at + 1] == p[1]) continue;
            drawn_[at] = p[0];
            drawn_[at + 1] = p[1];
            const uint8_t attr = p[1];
            attr_t attrs = A_NORMAL;
            int fg = attr & 0x0F;
            int bg = (attr >> 4) & 0x07;
            if (view.blink && (attr & 0x80)) attrs |= A_BLINK;
            if (!view.blink) bg |= (attr >> 4) & 0x08;
            if (view.mono) {
                // Monochrome: underline, bright, reverse video and invisible.
                const int base = attr & 0x77;
                const bool bright = (attr & 0x08) != 0;
                if (base == 0x00) {
                    fg = bg = 0;
                } else if (base == 0x70) {
                    fg = 0;
                    bg = 7;
                } else {
                    fg = 7;
                    bg = 0;
                    if ((attr & 0x07) == 0x01) attrs |= A_UNDERLINE;
                }
                if (bright && base != 0x00) attrs |= A_BOLD;
            } else if (colours_ == 8) {
                if (fg & 8) attrs |= A_BOLD;
                fg &= 7;
                bg &= 7;
            } else if (colours_ == 0) {
                if (fg & 8) attrs |= A_BOLD;
                if (bg != 0) attrs |= A_REVERSE;
                fg = 7;
                bg = 0;
            }
            const short pair = colours_ == 0 ? 0 : pair_for(fg, bg);
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(p[0])), L'\0'};
            cchar_t cell;
            setcchar(&cell, glyph, attrs, pair, nullptr);
            mvwadd_wch(stdscr, r, c, &cell);
        }
    }
    const ShadowCursor cursor = cursor_of(view);
    if (cursor.visible) {
        wmove(stdscr, cursor.row, cursor.col);
        if (force || !cursor_.visible) curs_set(1);
        set_cursor_shape(cursor.shape);
    } else if (force || cursor_.visible) {
        curs_set(0);
    }
    cursor_ = cursor;
    wnoutrefresh(stdscr);
    doupdate();
    if (!pending_shape_.empty()) {
        write_direct(pending_shape_);
        pending_shape_.clear();
    }
    valid_ = true;
}

void ScreenRenderer::resize(int rows, int columns) {
    if (screen_ == nullptr || (rows == rows_ && columns == columns_)) return;
    set_term(screen_);
    resizeterm(rows, columns);
    getmaxyx(stdscr, rows_, columns_);
    valid_ = false;
}

void ScreenRenderer::bell() {
    if (!active()) return;
    set_term(screen_);
    beep();
}

}  // namespace host
