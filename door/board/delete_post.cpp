// The delete dialogue: the caller picks one of the seven posts by number
// and its slot is blanked, date kept, through MARQUEL2.TMP.
#include <string>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/terminal/terminal.h"
#include "pc/file.h"

namespace {

constexpr int record_lines = 5;
constexpr int date_line = 2;  // within a record, counted from 0

// MARQUEL2.TMP beside the data file, so that the final rename stays on one
// file system and replaces the data file in one step.
std::string temp_name() {
    const std::string data = door_config.data_file;
    const std::size_t cut = data.find_last_of("\\/:");
    return (cut == std::string::npos ? std::string() : data.substr(0, cut + 1)) + "MARQUEL2.TMP";
}

bool copy_blanking(pc::File& current, pc::File& replacement, int number) {
    char line[256];
    for (int record = 1; record <= post_count; ++record) {
        for (int i = 0; i < record_lines; ++i) {
            if (!read_text_line(current, line, sizeof line)) line[0] = '\0';
            if (record == number && i != date_line) line[0] = '\0';
            replacement.puts(line);
            replacement.puts("\n");
        }
    }
    return true;
}

}  // namespace

void delete_post() {
    if (!door_config.may_delete) return;
    if (!pc::File::open(door_config.data_file, pc::OpenMode::read_text)) return;
    const std::string temp = temp_name();
    {
        // Every write of MARQUEL2.TMP happens under the board's lock, so one
        // door's dialogue never truncates the file another is filling.
        const pc::FileLock lock(board_lock_name());
        if (!pc::File::open(temp, pc::OpenMode::write_text)) return;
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
    board_rewrite(
        [number](pc::File& current, pc::File& replacement) {
            return copy_blanking(current, replacement, static_cast<int>(number));
        },
        temp);
}
