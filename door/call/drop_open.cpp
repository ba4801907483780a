// Finding and opening the drop files.
#include "door/call/call_context.h"

bool file_exists(std::string_view dos_name) { return pc::file_exists(dos_name); }
