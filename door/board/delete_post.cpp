// The delete dialogue: the caller picks one of the seven posts by number
// and its slot is blanked, date kept, through MARQUEL2.TMP.
#include <array>
#include <string>
#include <string_view>

#include "door/board/board.h"
#include "door/call/text_helpers.h"
#include "door/terminal/terminal.h"
#include "pc/file.h"

namespace {

constexpr int record_lines = 5;
constexpr int date_line = 2;  // within a record, counted from 0

// Beside the data file, so that the final rename stays on one file system
// and replaces the data file in one step.
constexpr std::string_view temp_name = "MARQUEL2.TMP";

using Line = std::array<char, 256>;
using BoardLines = std::array<Line, post_count * record_lines>;

// A record's line as board_load keeps it: cut to the field's size.
bool same_field(const Line& line, const char* field, std::size_t field_size) {
    return std::string_view(line.data()).substr(0, field_size - 1) == field;
}

bool holds(const BoardLines& lines, int record, const Post& post) {
    const Line* r = &lines[static_cast<std::size_t>((record - 1) * record_lines)];
    return same_field(r[1], post.name, sizeof post.name) && same_field(r[2], post.date, sizeof post.date) &&
           same_field(r[3], post.line1, sizeof post.line1) && same_field(r[4], post.line2, sizeof post.line2);
}

// Where the post the caller saw as `number` is now: other doors' saves
// since the board was drawn move it towards the top, never down. 0 when
// it is no longer on the board.
int record_now(const BoardLines& lines, const Post& seen, int number) {
    for (int record = number; record >= 1; --record) {
        if (holds(lines, record, seen)) return record;
    }
    return 0;
}

bool copy_blanking(pc::File& current, pc::File& replacement, const Post& seen, int number) {
    BoardLines lines;
    for (Line& line : lines) {
        if (!read_text_line(current, line.data(), static_cast<int>(line.size()))) line[0] = '\0';
    }
    const int record = record_now(lines, seen, number);
    if (record == 0) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool blanked = static_cast<int>(i) / record_lines == record - 1 && i % record_lines != date_line;
        if (!blanked) replacement.puts(lines[i].data());
        replacement.puts("\n");
    }
    return true;
}

}  // namespace

void delete_post() {
    if (!door_config.may_delete) return;
    if (!pc::File::open(door_config.data_file, pc::OpenMode::read_text)) return;
    {
        // Every write of MARQUEL2.TMP happens under the board's lock, so one
        // door's dialogue never truncates the file another is filling.
        const pc::FileLock lock = board_lock();
        if (!pc::File::create_beside(door_config.data_file, pc::OpenMode::write_text, temp_name)) return;
    }

    term_set_color(15, 1);
    for (int16_t n = 1; n <= post_count; ++n) {
        term_goto_xy(1, static_cast<int16_t>(3 * n - 2));
        term_printf("%d", n);
    }
    term_set_color(12, 1);
    term_goto_xy(1, 24);
    term_printf("Which message would you like to delete? (ENTER FOR NONE): ");
    char answer[4];
    term_gets(answer, sizeof answer);
    if (answer[0] == '\0') return;
    const int32_t number = decimal_value(answer);
    if (number < 1 || number > post_count) return;
    // The numbers stand for the board as drawn; by now another door may
    // have rewritten the file.
    const Post seen = board_posts[static_cast<std::size_t>(number - 1)];
    board_rewrite(
        [&seen, number](pc::File& current, pc::File& replacement) {
            return copy_blanking(current, replacement, seen, static_cast<int>(number));
        },
        temp_name);
}
