#include "setup/ui/yes_no.h"

#include <utility>

#include "setup/ui/boxes.h"
#include "setup/ui/keys.h"
#include "setup/ui/saved_region.h"
#include "setup/ui/screen.h"

char scr_yes_no(std::string_view question, int fg, int bg) {
    SavedRegion under = scr_save(11, 15, 19, 60);
    scr_shade(12, 15, 19, 59, 7, 6, shade_dark);
    scr_box(11, 14, 20, 60, frame_single, true, fg, bg);
    scr_print_at(question, fg, bg, 12, 23);
    scr_print_at("Enter (Y) or (N)", fg, bg, 13, 23);
    scr_cursor_off();
    char answer = 0;
    while (answer == 0) {
        const int code = scr_read_key();
        if (code == 0) {
            scr_read_key();  // an extended key's scan code is no letter
            continue;
        }
        if (code == 'y' || code == 'Y') answer = 'Y';
        else if (code == 'n' || code == 'N') answer = 'N';
    }
    scr_cursor_on();
    scr_restore(std::move(under));
    return answer;
}
