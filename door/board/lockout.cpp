// Callers the sysop has turned away for good, listed in LOCKOUT.DAT.
#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/text_helpers.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"
#include "pc/file.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (upper(*a) != upper(*b)) return false;
    }
    return *a == *b;
}

}  // namespace

void check_lockout() {
    pc::File file = pc::File::open("LOCKOUT.DAT", pc::OpenMode::read_text);
    if (!file) return;
    // Longer than any name, so an over-long line can never match by its start.
    char line[256];
    while (read_text_line(file, line, sizeof line)) {
        if (same_name(line, call_context.user_name)) {
            file.close();
            term_clear_screen();
            pc::dos_exit(0);
        }
    }
}
