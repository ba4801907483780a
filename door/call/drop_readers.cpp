// The seven line-oriented drop files. Each reader takes its lines in order,
// from the first to the last one it uses; lines it does not use must still
// be there.
#include <algorithm>
#include <string>

#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/call/caller_name.h"
#include "door/call/text_helpers.h"

namespace {

// Skipped lines are really read, so a file that ends among them stops the program through
// drop_read_error.
void skip_lines(int count) {
    for (int i = 0; i < count; ++i) drop_read_line();
}

// Wraps instead of clamping: 65535 becomes -1. A line without leading digits gives 0.
int16_t number16(std::string_view line) { return low16(decimal_value(line)); }

// "COM2:" gives 2: the number after the first three characters.
int16_t com_number(std::string_view line) { return line.size() < 3 ? 0 : number16(line.substr(3)); }

// The match is exact and case-sensitive: for "GR", both "gr" and "GR" with a trailing blank give
// 0.
int16_t flag(std::string_view line, std::string_view set) { return line == set ? 1 : 0; }

void end_reading() { call_setup.file.close(); }

}  // namespace

void read_door_sys() {
    CallContext& c = call_context;
    open_drop_file("DOOR.SYS", pc::OpenMode::read_text);
    c.port = com_number(drop_read_line());                      // 1
    const int32_t baud = decimal_value(drop_read_line());       // 2
    c.baud = c.port == 0 ? 0 : baud;
    skip_lines(7);                                              // 3-9
    set_name(c.user_name, drop_read_line());                    // 10
    skip_lines(4);                                              // 11-14
    c.security = number16(drop_read_line());                    // 15
    skip_lines(3);                                              // 16-18
    c.time_limit = number16(drop_read_line());                  // 19
    c.ansi_enabled = flag(drop_read_line(), "GR");              // 20
    skip_lines(15);                                             // 21-35
    set_name(c.alias, drop_read_line());                        // 36
    end_reading();
}

void read_dorinfo_def() {
    CallContext& c = call_context;
    open_drop_file("DORINFO1.DEF", pc::OpenMode::read_text);
    skip_lines(3);                                              // 1-3
    c.port = com_number(drop_read_line());                      // 4
    // decimal_value stops at the first character that is not a digit, so "9600 BAUD,N,8,1" gives
    // 9600.
    c.baud = decimal_value(drop_read_line());                   // 5
    skip_lines(1);                                              // 6
    // First and last name stand on separate lines. The first must be copied before the second is
    // read into the same buffer; set_name then cuts and cleans the joined name as a whole.
    std::string name(drop_read_line());                         // 7
    name += ' ';
    name += drop_read_line();                                   // 8
    set_name(c.user_name, name);
    skip_lines(1);                                              // 9
    c.ansi_enabled = flag(drop_read_line(), "1");               // 10
    c.security = number16(drop_read_line());                    // 11
    c.time_limit = number16(drop_read_line());                  // 12
    // The alias repeats the name. Plain set_text is enough because set_name has already replaced
    // the control characters in user_name.
    set_text(c.alias, c.user_name);
    end_reading();
}

void read_callinfo_bbs() {
    CallContext& c = call_context;
    open_drop_file("CALLINFO.BBS", pc::OpenMode::read_text);
    set_name(c.user_name, drop_read_line());                    // 1
    switch (decimal_value(drop_read_line())) {                  // 2
    case 0: c.baud = 2400; break;
    case 1: c.baud = 300; break;
    case 2: c.baud = 1200; break;
    case 3: c.baud = 9600; break;
    case 4: c.baud = 19200; break;
    case 5: c.baud = 0; break;  // a local call
    default: break;             // unknown codes leave the rate alone
    }
    skip_lines(1);                                              // 3
    c.security = number16(drop_read_line());                    // 4
    c.time_limit = number16(drop_read_line());                  // 5
    c.ansi_enabled = flag(drop_read_line(), "COLOR");           // 6
    skip_lines(22);                                             // 7-28
    // The port comes long after the rate, so the 22 lines between must be counted exactly; one too
    // few or too many would make com_number parse an unrelated line.
    c.port = com_number(drop_read_line());                      // 29
    skip_lines(6);                                              // 30-35
    set_text(c.alias, c.user_name);
    end_reading();
}

void read_sfdoors_dat() {
    CallContext& c = call_context;
    open_drop_file("SFDOORS.DAT", pc::OpenMode::read_text);
    skip_lines(1);                                              // 1
    set_name(c.user_name, drop_read_line());                    // 2
    skip_lines(2);                                              // 3-4
    c.baud = decimal_value(drop_read_line());                   // 5
    // This file gives the port as a bare number. com_number would cut off the first three
    // characters and turn "2" into 0.
    c.port = number16(drop_read_line());                        // 6
    c.time_limit = number16(drop_read_line());                  // 7
    skip_lines(2);                                              // 8-9
    c.ansi_enabled = flag(drop_read_line(), "TRUE");            // 10
    c.security = number16(drop_read_line());                    // 11
    skip_lines(13);                                             // 12-24
    set_text(c.alias, c.user_name);
    end_reading();
}

void read_chain_txt() {
    CallContext& c = call_context;
    open_drop_file("CHAIN.TXT", pc::OpenMode::read_text);
    skip_lines(1);                                              // 1
    // The alias comes before the user name here, the reverse of DOOR32.SYS; swapping these two
    // reads would exchange the fields without any error.
    set_name(c.alias, drop_read_line());                        // 2
    set_name(c.user_name, drop_read_line());                    // 3
    skip_lines(7);                                              // 4-10
    c.security = number16(drop_read_line());                    // 11
    skip_lines(2);                                              // 12-13
    c.ansi_enabled = flag(drop_read_line(), "1");               // 14
    skip_lines(1);                                              // 15
    // Seconds left. Counts beyond the 16-bit range are divided as they
    // stand and the minutes kept within it, rather than wrapped into
    // nonsense such as a negative time.
    const int32_t minutes = decimal_value(drop_read_line()) / 60;   // 16
    // 3600 seconds give 60 minutes and 59 give 0. 2000000 seconds give 33333 minutes, which is
    // held at 32767; number16 would have made it negative.
    c.time_limit = static_cast<int16_t>(std::clamp<int32_t>(minutes, INT16_MIN, INT16_MAX));
    skip_lines(3);                                              // 17-19
    c.baud = decimal_value(drop_read_line());                   // 20
    c.port = number16(drop_read_line());                        // 21
    end_reading();
}

void read_tribbs_sys() {
    CallContext& c = call_context;
    open_drop_file("TRIBBS.SYS", pc::OpenMode::read_text);
    skip_lines(1);                                              // 1
    set_name(c.user_name, drop_read_line());                    // 2
    skip_lines(1);                                              // 3
    c.security = number16(drop_read_line());                    // 4
    skip_lines(1);                                              // 5
    c.ansi_enabled = flag(drop_read_line(), "Y");               // 6
    c.time_limit = number16(drop_read_line());                  // 7
    skip_lines(4);                                              // 8-11
    // A bare number again, so number16 and not com_number. The port precedes the rate here, while
    // SFDOORS.DAT and CHAIN.TXT have them the other way round.
    c.port = number16(drop_read_line());                        // 12
    c.baud = decimal_value(drop_read_line());                   // 13
    skip_lines(5);                                              // 14-18
    set_name(c.alias, drop_read_line());                        // 19
    end_reading();
}

void read_door32_sys() {
    CallContext& c = call_context;
    open_drop_file("DOOR32.SYS", pc::OpenMode::read_text);
    c.comm_type = number16(drop_read_line());                   // 1
    c.comm_handle = decimal_value(drop_read_line());            // 2
    // Kept aside until the end, because whether the rate counts depends on comm_type as well.
    const int32_t baud = decimal_value(drop_read_line());       // 3
    skip_lines(2);                                              // 4-5
    set_name(c.user_name, drop_read_line());                    // 6
    set_name(c.alias, drop_read_line());                        // 7
    c.security = number16(drop_read_line());                    // 8
    c.time_limit = number16(drop_read_line());                  // 9
    // 0 ASCII; 1 ANSI, 2 AVATAR, 3 RIP and 4 MaxGraphics all draw ANSI.
    // An unknown code leaves the flag alone.
    const int32_t emulation = decimal_value(drop_read_line());  // 10
    // Two separate tests instead of an else, so that a code such as 7 passes both and ansi_enabled
    // keeps its earlier value. A line without digits reads as 0 and switches ANSI off.
    if (emulation == 0) c.ansi_enabled = 0;
    if (emulation >= 1 && emulation <= 4) c.ansi_enabled = 1;
    skip_lines(1);                                              // 11
    // Either sign is enough: type 0 with a rate of 38400 is local, and so is type 2 with a rate of
    // 0. Port and baud are then both cleared, so the two fields always agree on whether the call
    // is local.
    const bool local = c.comm_type == 0 || baud == 0;
    // No port number is read from this file, so every remote call gets 1, which keeps it distinct
    // from the 0 of a local call. Type 2 at 38400 gives port 1 and baud 38400.
    c.port = local ? 0 : 1;
    c.baud = local ? 0 : baud;
    end_reading();
}
