// The board's settings: configuration lines 6-11.
#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/text_helpers.h"
#include "pc/dos.h"

DoorConfig door_config;

void read_board_config(const char* config_name) {
    pc::File file = pc::File::open(config_name, pc::OpenMode::read_text);
    if (!file) pc::dos_exit(1);

    DoorConfig& c = door_config;
    c = DoorConfig{};
    // The board reads 80 characters of a line; a missing line leaves the
    // buffer empty, which gives every setting its default.
    char line[81];
    for (int i = 0; i < 5; ++i) read_text_line(file, line, sizeof line);

    read_text_line(file, line, sizeof line);
    c.alias_allowed = line[0] == 'Y' || line[0] == 'y';

    read_text_line(file, line, sizeof line);
    c.min_read = low16(decimal_value(line));
    c.may_read = call_context.security >= c.min_read;

    read_text_line(file, line, sizeof line);
    c.min_write = low16(decimal_value(line));
    c.may_write = call_context.security >= c.min_write;

    read_text_line(file, line, sizeof line);
    c.min_delete = low16(decimal_value(line));
    c.may_delete = call_context.security >= c.min_delete;

    read_text_line(file, line, sizeof line);
    if (line[0] == 'F' || line[0] == 'f') {
        c.date_style = DATE_FULL;
    } else if (line[0] == 'S' || line[0] == 's') {
        c.date_style = DATE_SHORT;
    } else {
        c.date_style = DATE_NUMBERS;
    }

    read_text_line(file, line, sizeof line);
    set_text(c.data_file, line[0] != '\0' ? line : "MARQUEL2.DAT");
    file.close();
}
