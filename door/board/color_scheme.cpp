// The five board colours from COLORS.DAT, random where the file says nothing usable.
#include "door/board/board.h"
#include "door/call/text_helpers.h"
#include "pc/crt.h"
#include "pc/file.h"

ColorScheme color_scheme;

void load_colors() {
    int16_t* const colors[] = {&color_scheme.title_color, &color_scheme.message_color, &color_scheme.line_color,
                               &color_scheme.prompt_color, &color_scheme.data_color};
    for (int16_t* c : colors) *c = 0;
    if (pc::File file = pc::File::open("COLORS.DAT", pc::OpenMode::read_text)) {
        char line[81];
        for (int16_t* c : colors) {
            if (!read_text_line(file, line, sizeof line)) break;
            // Judged on the whole value: 65537 is no colour, whatever its low bits.
            const int32_t value = decimal_value(line);
            *c = value >= 1 && value <= 15 ? static_cast<int16_t>(value) : 0;
        }
    }
    pc::crt_srand(static_cast<uint32_t>(pc::crt_time()));
    for (int16_t* c : colors) {
        if (*c < 1 || *c > 15) *c = static_cast<int16_t>(pc::crt_rand() % 14 + 1);
    }
}
