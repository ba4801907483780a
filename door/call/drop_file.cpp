// Choosing the drop-file reader from the BBS type keyword.
#include "door/call/call_setup.h"
#include "pc/dos.h"

namespace {

struct DropReader {
    std::string_view keyword;
    void (*read)();
};

// Keywords are compared exactly. read_call_config has already upper-cased the line but not
// stripped it, so "GAP" finds its reader while "GAP" followed by a blank ends as an invalid type.
constexpr DropReader drop_readers[] = {
    {"GAP", read_door_sys},       {"PCB", read_pcboard_sys},   {"SF", read_sfdoors_dat},
    {"RBBS", read_dorinfo_def},   {"WC", read_callinfo_bbs},   {"TRIBBS", read_tribbs_sys},
    {"WWIV", read_chain_txt},     {"DOOR32", read_door32_sys},
};

}  // namespace

void read_drop_file(std::string_view bbs_type) {
    for (const DropReader& reader : drop_readers) {
        if (reader.keyword == bbs_type) {
            reader.read();
            return;
        }
    }
    // The view need not end in a NUL, which %s relies on, hence the copy.
    const std::string keyword(bbs_type);
    pc::dos_printf("\xFE Invalid BBS type %s!\a\a\n", keyword.c_str());
    pc::dos_exit(1);
}
