// Rewriting the data file safely: the complete new file is written beside
// the old one, forced to disk and renamed over it, all under a lock that
// every door sharing the data file takes.
#include "door/board/board.h"
#include "door/call/text_helpers.h"

pc::FileLock board_lock() { return pc::FileLock::beside(door_config.data_file, ".LCK"); }

bool board_rewrite(const std::function<bool(pc::File& current, pc::File& replacement)>& transform,
                   std::string_view replacement_name) {
    // The lock lives in its own file: the data file itself is replaced, and
    // a lock on a replaced file would lock nothing. Without the lock (a
    // directory we may not create it in) the rewrite is still atomic.
    const pc::FileLock lock = board_lock();
    pc::File current = pc::File::open(door_config.data_file, pc::OpenMode::read_text);
    // A data file that is there but cannot be read is left alone.
    if (!current && file_exists(door_config.data_file)) return false;

    pc::File replacement =
        pc::File::create_beside(door_config.data_file, pc::OpenMode::write_text, replacement_name);
    if (!replacement) return false;
    const bool written = transform(current, replacement);
    current.close();
    if (!written || !replacement.replace()) {
        replacement.discard();
        return false;
    }
    return true;
}
