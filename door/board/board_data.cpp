// The message data file: seven records of five lines, oldest first.
#include "door/board/board.h"
#include "door/call/text_helpers.h"
#include "pc/dos.h"

std::array<Post, post_count> board_posts;

namespace {

constexpr int created_line_ends = 48;

// Makes the empty data file. Under the board's lock, so that a door that
// saved a post since our open failed does not see its file truncated.
void create_data_file() {
    const pc::FileLock lock = board_lock();
    if (file_exists(door_config.data_file)) return;
    pc::File file = pc::File::open(door_config.data_file, pc::OpenMode::write_text);
    if (!file) pc::dos_exit(99);
    for (int i = 0; i < created_line_ends; ++i) file.puts("\n");
    file.close();
}

}  // namespace

void read_posts(pc::File& file, std::array<Post, post_count>& posts) {
    char separator[2];
    for (Post& post : posts) {
        read_text_line(file, separator, sizeof separator);
        read_text_line(file, post.name, sizeof post.name);
        read_text_line(file, post.date, sizeof post.date);
        read_text_line(file, post.line1, sizeof post.line1);
        read_text_line(file, post.line2, sizeof post.line2);
    }
}

void write_post(pc::File& file, std::string_view name, std::string_view date, std::string_view line1,
                std::string_view line2) {
    file.puts("\n");
    for (const std::string_view text : {name, date, line1, line2}) {
        file.puts(text);
        file.puts("\n");
    }
}

void board_load() {
    pc::File file = pc::File::open(door_config.data_file, pc::OpenMode::read_text);
    if (!file) {
        // A file that exists but cannot be read is never truncated.
        if (file_exists(door_config.data_file)) pc::dos_exit(99);
        create_data_file();
        file = pc::File::open(door_config.data_file, pc::OpenMode::read_text);
        if (!file) pc::dos_exit(99);
    }
    read_posts(file, board_posts);
    file.close();
}

bool board_save_with(std::string_view name, std::string_view date, std::string_view line1,
                     std::string_view line2) {
    std::array<Post, post_count> posts;
    const bool saved = board_rewrite([&](pc::File& current, pc::File& replacement) {
        // The file as it is now, not as this door last drew it: another
        // node may have saved a post meanwhile.
        read_posts(current, posts);
        for (int i = 1; i < post_count; ++i) {
            const Post& p = posts[i];
            write_post(replacement, p.name, p.date, p.line1, p.line2);
        }
        write_post(replacement, name, date, line1, line2);
        return true;
    });
    if (saved) {
        for (int i = 1; i < post_count; ++i) board_posts[i - 1] = posts[i];
        Post& newest = board_posts[post_count - 1];
        set_text(newest.name, name);
        set_text(newest.date, date);
        set_text(newest.line1, line1);
        set_text(newest.line2, line2);
    }
    return saved;
}
