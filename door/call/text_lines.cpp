// Reading DOS text files line by line.
#include <cstdio>

#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "pc/dos.h"

bool read_text_line(pc::File& file, char* buffer, int size) {
    if (size <= 0) return false;
    int n = 0;
    bool got_any = false;
    for (;;) {
        const int c = file.getc();
        if (c == EOF) break;
        // Set before the line-end test, so a blank line returns true with an empty buffer, and a
        // last line without a line end is still delivered. Only an end of file before any
        // character gives false.
        got_any = true;
        if (c == '\n') break;
        if (n < size - 1) buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return got_any;
}

void drop_read_error() {
    pc::dos_printf("\xFE Error reading file: %s!\n\a\a", call_setup.current_file_name.c_str());
    pc::dos_exit(1);
}

std::string_view drop_read_line() {
    char* line = call_setup.line.data();
    if (!read_text_line(call_setup.file, line, static_cast<int>(call_setup.line.size()))) drop_read_error();
    // The view's length is found by the terminator, so a NUL byte inside the line cuts it there.
    return line;
}
