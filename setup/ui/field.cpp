#include "setup/ui/field.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "setup/ui/keys.h"
#include "setup/ui/screen.h"
#include "setup/ui/sound.h"

FieldSettings field_settings{};

namespace {

bool is_exit_key(int code) {
    const FieldSettings& s = field_settings;
    const auto byte = static_cast<uint8_t>(code);
    if (byte == 0) return false;
    return byte == s.fixed_exit_key || std::find(s.exit_keys.begin(), s.exit_keys.end(), byte) != s.exit_keys.end();
}

// One field being edited. The buffer holds at least max + 1 bytes; the
// content is the first `length` and every byte after it is 0.
struct Edit {
    int row;
    int start;
    int max;
    bool digits_only;
    char* text;
    int length;
    int cursor;  // column
    bool insert = true;

    int end() const { return start + max; }
    int at() const { return cursor - start; }  // index of the cursor in the content

    void print_content() const {
        const ColorPair& c = field_settings.text;
        scr_print_at(std::string_view(text, static_cast<std::size_t>(length)), c.fg, c.bg, row, start);
    }
    void place_cursor() const { scr_goto(row, cursor); }
    bool can_type(int k) const { return digits_only ? k >= '0' && k <= '9' : k >= 32 && k <= 255; }

    void draw_indicator() const {
        const FieldSettings& s = field_settings;
        if (insert) scr_print_at("INS", s.ins.fg, s.ins.bg, s.ins_row, s.ins_column);
        else scr_print_at("   ", s.ins.fg, 7, s.ins_row, s.ins_column);
    }

    // Removes the character at content index `index`; the cursor goes to
    // `cursor_after`.
    void remove_at(int index, int cursor_after) {
        std::memmove(text + index, text + index + 1, static_cast<std::size_t>(length - index));  // moves the NUL too
        --length;
        cursor = cursor_after;
        print_content();
        scr_goto(row, start + length);
        const ColorPair& f = field_settings.fill;
        scr_put_char(field_char, f.fg, f.bg);
        place_cursor();
    }

    void type(int k) {
        const auto ch = static_cast<char>(k);
        if (insert) {
            if (length >= max) {
                scr_beep();
                return;
            }
            std::memmove(text + at() + 1, text + at(), static_cast<std::size_t>(length - at()));
            text[at()] = ch;
            text[++length] = '\0';
            print_content();
            place_cursor();
            const ColorPair& t = field_settings.typed;
            scr_put_char(static_cast<uint8_t>(k), t.fg, t.bg);
        } else {
            if (at() == length) text[++length] = '\0';
            text[at()] = ch;
            print_content();
        }
        ++cursor;
        place_cursor();
    }

    uint8_t field_char = ' ';
};

int edit_field(int row, int column, int max, uint8_t fill, char* buffer, bool digits_only) {
    max = std::max(max, 0);
    // The content never runs past max characters; a longer text in the
    // buffer is cut there (the byte at max is still the caller's).
    auto length = static_cast<int>(strnlen(buffer, static_cast<std::size_t>(max) + 1));
    if (length > max) {
        buffer[max] = '\0';
        length = max;
    }
    Edit e{row, column, max, digits_only, buffer, length, column};
    e.field_char = fill;

    const FieldSettings& s = field_settings;
    scr_goto(row, column);
    scr_put_run(fill, max, s.fill.fg, s.fill.bg);
    e.print_content();
    scr_cursor_off();
    e.draw_indicator();
    e.print_content();
    e.place_cursor();
    scr_cursor_on();

    for (;;) {
        const int k = scr_read_key();
        if (k == 0) {
            const int scan = scr_read_key();
            switch (scan) {
            case key::home:
                e.cursor = e.start;
                e.place_cursor();
                break;
            case key::end:
                e.cursor = e.start + e.length;
                e.place_cursor();
                break;
            case key::left:
                if (e.cursor > e.start) --e.cursor;
                e.place_cursor();
                break;
            case key::right:
                if (e.cursor < e.end() && e.at() < e.length) ++e.cursor;
                e.place_cursor();
                break;
            case key::ins:
                e.insert = !e.insert;
                e.draw_indicator();
                e.print_content();
                e.place_cursor();
                scr_cursor_on();
                break;
            case key::del:
                if (e.at() < e.length) e.remove_at(e.at(), e.cursor);
                break;
            default:
                if (is_exit_key(scan)) return scan;
                scr_beep();
                break;
            }
        } else if (k == key::backspace) {
            if (e.cursor > e.start) e.remove_at(e.at() - 1, e.cursor - 1);
        } else if (e.cursor < e.end() && e.can_type(k)) {
            e.type(k);
        } else if (is_exit_key(k)) {
            e.print_content();
            return k;
        } else {
            scr_beep();
        }
    }
}

}  // namespace

int scr_field(int operation, uint8_t fill, int a, int b, int c, int d, char* buffer) {
    FieldSettings& s = field_settings;
    switch (operation) {
    case field_op::reset:
        s = FieldSettings{};
        break;
    case field_op::text_colors:
        s.text = {a, b};
        s.typed = {c, d};
        break;
    case field_op::fill_colors:
        s.fill = {a, b};
        break;
    case field_op::ins_indicator:
        s.ins = {a, b};
        s.ins_row = c;
        s.ins_column = d;
        break;
    case field_op::edit_text:
    case field_op::edit_digits:
        if (buffer == nullptr) return 0;
        return edit_field(a, b, d, fill, buffer, operation == field_op::edit_digits);
    case field_op::clear:
        if (buffer != nullptr && a > 0) std::memset(buffer, 0, static_cast<std::size_t>(a));
        break;
    case field_op::exit_keys: {
        const int count = std::clamp(a, 0, buffer == nullptr ? 0 : field_caller_keys);
        s.exit_keys.fill(0);
        for (int i = 0; i < count; ++i) s.exit_keys[static_cast<std::size_t>(i)] = static_cast<uint8_t>(buffer[i]);
        break;
    }
    default:
        break;
    }
    return 0;
}
