// Rewriting the data file safely: the complete new file is written beside
// the old one, forced to disk and renamed over it, all under a lock that
// every door sharing the data file takes.
#include "door/board/board.h"
#include "door/call/call_context.h"

std::string board_lock_name() { return std::string(door_config.data_file) + ".LCK"; }

bool board_rewrite(const std::function<bool(pc::File& current, pc::File& replacement)>& transform,
                   std::string_view replacement_name) {
    // The lock lives in its own file: the data file itself is replaced, and
    // a lock on a replaced file would lock nothing. Without the lock (a
    // directory we may not create it in) the rewrite is still atomic.
    const pc::FileLock lock(board_lock_name());
    pc::File current = pc::File::open(door_config.data_file, pc::OpenMode::read_text);
    // A data file that is there but cannot be read is left alone.
    if (!current && file_exists(door_config.data_file)) return false;

    pc::File replacement = replacement_name.empty()
                               ? pc::File::create_beside(door_config.data_file, pc::OpenMode::write_text)
                               : pc::File::open(replacement_name, pc::OpenMode::write_text);
    if (!replacement) return false;
    if (!transform(current, replacement) || !replacement.sync() || !replacement.close()) {
        replacement.discard();
        return false;
    }
    current.close();
    if (!pc::file_replace(replacement.host_path(), door_config.data_file)) {
        replacement.discard();
        return false;
    }
    return true;
}
