// Replacing a file in one step on Linux. The new file is written in the
// directory of the file it replaces (through symbolic links, the file they
// name, so a link shared by several nodes keeps naming the board) and
// renamed over it, so a reader always finds the old file or the new one.
// It has no name while it is written (O_TMPFILE) where the file system
// allows; otherwise, and for the moment between linking it in and the
// rename, it has a name of the form .mqNNNNNN.new and its writer holds a
// lock on it, so that files of writers that died are told apart and
// removed by the next writer in that directory.
#pragma once

#include <string>
#include <string_view>

#include "pc/host/services.h"

namespace host {

// The file `path` stands for: symbolic links followed, also to a target
// that does not exist yet; `path` itself when it is no link.
std::string link_target(const std::string& path);

// How the new file is made when it is given no name of its own.
enum class Unnamed { when_supported, never };

// Opens a replacement for `host_path` (see pc::FileHost::open_replacement),
// first removing the files that dead writers left in that directory.
bool replacement_open(const std::string& host_path, std::string_view name, pc::Replacement& out,
                      Unnamed unnamed = Unnamed::when_supported);
// Links the replacement in (when it has no name yet) and renames it over
// its target.
bool replacement_put_in_place(pc::Replacement& replacement);
// Removes from `dir` the .mqNNNNNN.new files whose writers are gone.
void remove_dead_replacements(const std::string& dir);

}  // namespace host
