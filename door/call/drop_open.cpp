// Finding and opening the drop files.
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "pc/dos.h"

bool file_exists(std::string_view dos_name) { return pc::file_exists(dos_name); }

void open_drop_file(std::string_view name, pc::OpenMode mode) {
    // drop_path must already end in its backslash, since the two parts are simply joined. The
    // result is kept in call_setup so that drop_read_error can still name the file later;
    // full_name points into that string and would dangle if it were reassigned.
    call_setup.current_file_name = std::string(call_context.drop_path) + std::string(name);
    const char* full_name = call_setup.current_file_name.c_str();
    if (!file_exists(full_name)) {
        pc::dos_printf("\xFE ERROR: %s not found!\a\a\n", full_name);
        pc::dos_exit(1);
    }
    call_setup.file = pc::File::open(full_name, mode);
    if (!call_setup.file) {
        pc::dos_printf("\xFE ERROR opening file: %s!\a\a\n", full_name);
        pc::dos_exit(1);
    }
}
