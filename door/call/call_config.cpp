// The door's command line and configuration lines 1-5.
#include <cstring>
#include <utility>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "pc/dos.h"

// Takes the five lines in order through drop_read_line, so a file with fewer ends the program. A
// LOCAL second argument is acted on only after all five are read, so locked_baud is set for local
// calls as well.
CallConfig read_call_config(int argc, char** argv) {
    call_setup.argc = argc;
    call_setup.argv = argv;
    if (argc < 2) {
        pc::dos_printf("\xFE ERROR: Config file name not specified on command line!\a\a\n");
        pc::dos_exit(1);
    }
    // The change is made in argv itself, so door_main later hands the upper-cased name to
    // read_board_config.
    upper_case(argv[1]);
    call_setup.current_file_name = argv[1];
    call_setup.file = pc::File::open(argv[1], pc::OpenMode::read_text);
    if (!call_setup.file) {
        pc::dos_printf("\xFE ERROR: Unable to open file: %s!\a\a\n", argv[1]);
        pc::dos_exit(1);
    }

    // Copied at once, because the next drop_read_line overwrites the buffer its view points into.
    std::string bbs_type(drop_read_line());
    // One character is kept free for the backslash appended below.
    std::string_view path = drop_read_line();
    set_text(call_context.drop_path, path.substr(0, sizeof call_context.drop_path - 2));
    drop_read_line();  // BBS name, not used
    drop_read_line();  // sysop name, not used
    call_context.locked_baud = decimal_value(drop_read_line());
    call_setup.file.close();

    CallConfig result;
    if (argc >= 3) {
        std::string second = argv[2];
        upper_case(second);
        if (second == "LOCAL") {
            local_logon();
            result.local = true;
            return result;
        }
    }
    // At most 79 characters were stored, so the backslash lands at index 79 at the latest and the
    // terminator at 80, the field's last byte.
    const std::size_t length = std::strlen(call_context.drop_path);
    if (length == 0 || call_context.drop_path[length - 1] != '\\') {
        call_context.drop_path[length] = '\\';
        call_context.drop_path[length + 1] = '\0';
    }
    upper_case(call_context.drop_path);
    upper_case(bbs_type);
    result.bbs_type = std::move(bbs_type);
    return result;
}
