// What each fuzzer feeds the door: the input becomes one file (or two) in
// the run's DOS files, and the door reads it the way a call does.
#include "fuzz/targets.h"

#include <cstring>
#include <string>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "door/console/console.h"
#include "door/terminal/terminal.h"
#include "fuzz/fuzz_machine.h"
#include "pc/machine.h"

namespace fuzz {
namespace {

// The BBS's drop files are read from this directory of the current one.
constexpr const char* drop_dir = "DROP";
// The binary PCBoard drop file is this long; the rest of the input is USERS.
constexpr std::size_t pcboard_sys_size = 128;

std::string text_of(std::string_view bytes) { return std::string(bytes); }

// The door's whole start, as the BBS starts it, on the fuzzed drop file:
// call set-up reads it, and the board is drawn for the caller it names.
void drop_file_call(const Target& target, std::string_view input) {
    write_file("FUZZ.CFG", text_of(target.bbs_type) + "\r\n" + drop_dir +
                               "\r\nFuzz BBS\r\nSysop\r\n0\r\nY\r\n0\r\n0\r\n0\r\nS\r\nMARQUEL2.DAT\r\n");
    const std::string dir = std::string(drop_dir) + "/";
    if (target.bbs_type == "PCB") {
        const std::size_t split = input.size() < pcboard_sys_size ? input.size() : pcboard_sys_size;
        write_file(dir + "PCBOARD.SYS", input.substr(0, split));
        write_file(dir + "USERS", input.substr(split));
    } else {
        write_file(dir + text_of(target.file_name), input);
    }
    char program[] = "MARQUEL2";
    char config[] = "FUZZ.CFG";
    char* argv[] = {program, config, nullptr};
    door_main(2, argv);
}

// Configuration lines 1-11, read as the door's start reads them.
void configuration(const Target&, std::string_view input) {
    write_file("FUZZ.CFG", input);
    char program[] = "MARQUEL2";
    char config[] = "FUZZ.CFG";
    char* argv[] = {program, config, nullptr};
    const CallConfig call = read_call_config(2, argv);
    const std::size_t path_length = std::strlen(call_context.drop_path);
    if (path_length == 0 || path_length >= sizeof call_context.drop_path ||
        call_context.drop_path[path_length - 1] != '\\') {
        broken("the drop path \"%s\" does not end in a backslash within its field", call_context.drop_path);
    }
    read_board_config(argv[1]);
    if (door_config.data_file[0] == '\0') broken("no data file name");
    if (door_config.date_style < DATE_NUMBERS || door_config.date_style > DATE_FULL) broken("no date style");
    // Only looks for the drop file the configuration names; nothing is written.
    read_drop_file(call.bbs_type);
}

bool same_post(const Post& a, const Post& b) {
    return std::strcmp(a.name, b.name) == 0 && std::strcmp(a.date, b.date) == 0 &&
           std::strcmp(a.line1, b.line1) == 0 && std::strcmp(a.line2, b.line2) == 0;
}

// The data file: read, one post saved and one deleted, each read back, and
// the board drawn from what is left.
void data_file(const Target&, std::string_view input) {
    write_file("MARQUEL2.DAT", input);
    remote_call();
    door_config.may_read = door_config.may_write = door_config.may_delete = true;
    set_text(door_config.data_file, "MARQUEL2.DAT");
    color_scheme = ColorScheme{10, 11, 9, 13, 12};
    board_load();
    const std::array<Post, post_count> loaded = board_posts;
    // The oldest post comes back as the newest: what the file held must
    // survive being written out again.
    const Post oldest = loaded[0];
    if (!board_save_with(oldest.name, oldest.date, oldest.line1, oldest.line2)) broken("the save failed");
    board_load();
    std::array<Post, post_count> want;
    for (int i = 0; i + 1 < post_count; ++i) want[static_cast<std::size_t>(i)] = loaded[static_cast<std::size_t>(i + 1)];
    want[post_count - 1] = oldest;
    for (int i = 0; i < post_count; ++i) {
        if (!same_post(board_posts[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)])) {
            broken("post %d changed on its way through the data file", i + 1);
        }
    }

    // The caller deletes post 3: its text and name go, its date stays.
    run().keys = {'3', '\r'};
    delete_post();
    board_load();
    Post& blanked = want[2];
    blanked.name[0] = blanked.line1[0] = blanked.line2[0] = '\0';
    for (int i = 0; i < post_count; ++i) {
        if (!same_post(board_posts[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)])) {
            broken("post %d is not as the deletion of post 3 leaves it", i + 1);
        }
    }
    board_show();
}

// Post texts with colour codes, one line of the input a post line.
void color_codes(const Target&, std::string_view input) {
    remote_call();
    std::size_t at = 0;
    while (at <= input.size()) {
        std::size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string line(input.substr(at, end - at));
        print_coded(line.c_str());
        at = end + 1;
    }
}

// The bars the status line drew, rows 24 and 25 of the local screen.
std::string status_rows() {
    std::string cells;
    for (uint16_t at = 23 * 160; at < 25 * 160; ++at) cells += static_cast<char>(pc::peekb(0xB800, at));
    return cells;
}

// Bytes as the caller's screen receives them, drawn on the sysop's copy:
// the cursor stays in the window or just below it, and the status line
// under the window stays as the door draws it.
void local_ansi(const Target&, std::string_view input) {
    remote_call();
    const auto check_bars = [] {
        const std::string bars = status_rows();
        status_line_draw();
        if (status_rows() != bars) broken("the status line was overwritten");
    };
    int last_row = con_cursor_row();
    for (const char c : input) {
        local_ansi_putc(static_cast<unsigned char>(c));
        const int row = con_cursor_row();
        const int column = con_cursor_column();
        if (row < 1 || row > 24 || column < 1 || column > 80) {
            broken("the cursor left the window: row %d, column %d", row, column);
        }
        // Only with the cursor below the window can a character land on the
        // bars, and the next one draws them afresh; so they must be intact
        // whenever the cursor has come back into the window.
        if (row != last_row && row <= 23) check_bars();
        last_row = row;
    }
    if (last_row <= 23) check_bars();
}

void colors_dat(const Target&, std::string_view input) {
    write_file("COLORS.DAT", input);
    load_colors();
    const int16_t colors[] = {color_scheme.title_color, color_scheme.message_color, color_scheme.line_color,
                              color_scheme.prompt_color, color_scheme.data_color};
    for (const int16_t c : colors) {
        if (c < 1 || c > 15) broken("board colour %d is not a colour", c);
    }
}

void lockout_dat(const Target&, std::string_view input) {
    write_file("LOCKOUT.DAT", input);
    remote_call();
    check_lockout();
}

// A post checked against the list; a refused one is logged and waits for a key.
void badwords_dat(const Target&, std::string_view input) {
    write_file("BADWORDS.DAT", input);
    remote_call();
    run().keys.push_back(' ');
    if (bad_word_check("Hello all, the darn modem hung up again", "See you at the next meeting")) {
        const std::string log = read_file("BADWORDS.ERR");
        if (log.rfind("JOHN DOE used the word of: ", 0) != 0) broken("BADWORDS.ERR reads \"%s\"", log.c_str());
    }
}

constexpr Target targets[] = {
    {"config", configuration, "", ""},
    {"door_sys", drop_file_call, "GAP", "DOOR.SYS"},
    {"dorinfo_def", drop_file_call, "RBBS", "DORINFO1.DEF"},
    {"callinfo_bbs", drop_file_call, "WC", "CALLINFO.BBS"},
    {"sfdoors_dat", drop_file_call, "SF", "SFDOORS.DAT"},
    {"chain_txt", drop_file_call, "WWIV", "CHAIN.TXT"},
    {"tribbs_sys", drop_file_call, "TRIBBS", "TRIBBS.SYS"},
    {"pcboard_sys", drop_file_call, "PCB", "PCBOARD.SYS"},
    {"door32_sys", drop_file_call, "DOOR32", "DOOR32.SYS"},
    {"data_file", data_file, "", ""},
    {"color_codes", color_codes, "", ""},
    {"local_ansi", local_ansi, "", ""},
    {"colors_dat", colors_dat, "", ""},
    {"lockout_dat", lockout_dat, "", ""},
    {"badwords_dat", badwords_dat, "", ""},
};

}  // namespace

const Target* find_target(std::string_view name) {
    for (const Target& t : targets) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

}  // namespace fuzz
