// The binary PCBoard drop file and the caller's record in its user file.
#include <cstddef>
#include <string>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/caller_name.h"
#include "door/call/text_helpers.h"

namespace {

constexpr std::size_t sys_size = 128;
constexpr std::size_t user_record_size = 400;
constexpr std::size_t user_name_size = 25;

// A fixed-width, blank-padded field as a string; NUL bytes add nothing.
std::string field_text(const unsigned char* field, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (field[i] != '\0') text += static_cast<char>(field[i]);
    }
    strip_blanks(text);
    return text;
}

unsigned word_at(const unsigned char* bytes) { return bytes[0] | (bytes[1] << 8u); }

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The caller's security from USERS. The first record is usually the
// sysop's, so it is not taken on trust: the record PCBOARD.SYS names
// counts when it carries the caller's name, else the first record that
// does. No such record is an error rather than a guess.
int caller_security(const std::string& user_name, unsigned record_number) {
    unsigned char record[user_record_size];
    int first_match = -1;
    for (unsigned number = 1; call_setup.file.read(record, sizeof record) == sizeof record; ++number) {
        if (!same_name(field_text(record, user_name_size), user_name)) continue;
        if (number == record_number) return record[107];
        if (first_match < 0) first_match = record[107];
    }
    if (first_match < 0) drop_read_error();
    return first_match;
}

}  // namespace

void read_pcboard_sys() {
    unsigned char sys[sys_size];
    open_drop_file("PCBOARD.SYS", pc::OpenMode::read_binary);
    if (call_setup.file.read(sys, sizeof sys) != sizeof sys) drop_read_error();
    call_setup.file.close();
    const std::string user_name = field_text(sys + 84, 25);

    open_drop_file("USERS", pc::OpenMode::read_binary);
    const int security = caller_security(user_name, word_at(sys + 23));
    call_setup.file.close();

    CallContext& c = call_context;
    c.port = static_cast<int16_t>(sys[125] - '0');
    c.baud = decimal_value(field_text(sys + 18, 5));
    set_name(c.user_name, user_name);
    c.ansi_enabled = sys[11] == 'Y' ? 1 : 0;
    c.security = static_cast<int16_t>(security);
    c.time_limit = static_cast<int16_t>(word_at(sys + 109));
    set_text(c.alias, c.user_name);
}
