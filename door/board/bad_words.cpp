// Posts that contain a word the sysop listed in BADWORDS.DAT are refused,
// and the caller's name goes into BADWORDS.ERR.
#include <cstring>
#include <string>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/text_helpers.h"
#include "door/terminal/terminal.h"
#include "pc/file.h"

bool bad_word_check(const char* line1, const char* line2) {
    pc::File words = pc::File::open("BADWORDS.DAT", pc::OpenMode::read_text);
    if (!words) return false;
    std::string upper1 = line1;
    std::string upper2 = line2;
    upper_case(upper1);
    upper_case(upper2);
    char entry[256];
    while (read_text_line(words, entry, sizeof entry)) {
        upper_case(entry);
        // An empty entry occurs in every text, so it refuses every post.
        if (upper1.find(entry) == std::string::npos && upper2.find(entry) == std::string::npos) continue;
        words.close();
        term_set_color(12, 0);
        term_printf("\n\nYour message has a word listed in the BADWORDS.DAT!!!");
        term_printf("\nMessage NOT Saved!  Your name added to BADWORDS.ERR!!");
        if (pc::File log = pc::File::open("BADWORDS.ERR", pc::OpenMode::append_text)) {
            log.printf("%s used the word of: %s\n", call_context.user_name, entry);
        }
        term_set_color(15, 0);
        term_printf("\n\nHit a key to continue...");
        term_getch();
        return true;
    }
    return false;
}
