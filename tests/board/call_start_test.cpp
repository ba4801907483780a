// Bringing a call up and taking it down: the order of the start-up, the IRQ
// argument, the locked rate, and the shut-down on every exit after the port
// is set.
#include <string>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "door/console/console.h"
#include "door/multitask/multitask.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"
#include "pc/host/boot.h"
#include "pc/dos.h"
#include "pc/line_handoff.h"
#include "pc/machine.h"
#include "tests/support/args.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"

namespace {

// Every cell tells where it is, so that a screen left alone can be told
// from one that was drawn on.
uint16_t pattern(int row, int column) { return static_cast<uint16_t>(0x1E00 | (0x21 + (row * 7 + column) % 90)); }
// Rows and columns count from 1, as on screen, while the text segment counts bytes from 0: 160 to
// a row, two to a cell. Row 24, column 1 is read at 23 * 160 = 3680. The low byte is the character
// and the high byte its attribute.
uint16_t cell(int row, int column) {
    return pc::peekw(0xB800, static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2));
}
// The pattern's characters run from 0x21 to 0x7A and its attribute is 0x1E, so no filled cell can
// pass for the 0x0720 of a cleared one. Row 1, column 1 gets 0x21 + 8, that is 0x1E29.
void fill_pattern() {
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) pc::pokew(0xB800, static_cast<uint16_t>((r - 1) * 160 + (c - 1) * 2), pattern(r, c));
    }
}
// One changed cell is enough to fail, so even a single character drawn by the start-up shows.
bool pattern_intact() {
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            if (cell(r, c) != pattern(r, c)) return false;
        }
    }
    return true;
}
// Rows first..last hold blanks in light grey on black.
bool blank_rows(int first, int last) {
    for (int r = first; r <= last; ++r) {
        for (int c = 1; c <= 80; ++c) {
            // 0x20 is the blank and 0x07 light grey on black; a blank in another colour does not
            // count as cleared.
            if (cell(r, c) != 0x0720) return false;
        }
    }
    return true;
}
// Attributes are dropped. The string counts from 0, so substr(1, 8) of the result is columns 2 to
// 9.
std::string row_text(int row) {
    std::string text;
    for (int c = 1; c <= 80; ++c) text += static_cast<char>(cell(row, c) & 0xFF);
    return text;
}
// Milliseconds since midnight on the machine's own clock, in steps of 10. The date is left out, so
// a difference holds only within one day; the fixture starts at 14:05:30, which is 50730000.
int64_t clock_ms() {
    const pc::DateTime t = pc::clock().now();
    return (t.hour * 3600 + t.minute * 60 + t.second) * 1000LL + t.hundredths * 10;
}

// Builds the 36 lines of a DOOR.SYS. Lines without a value of their own hold "0", so a reader that
// is off by a line finds a zero instead of a plausible name or rate.
std::string door_sys(int port, long baud, int security = 20, int minutes = 45) {
    std::string text;
    for (int n = 1; n <= 36; ++n) {
        std::string value = "0";
        if (n == 1) value = "COM" + std::to_string(port) + ":";
        if (n == 2) value = std::to_string(baud);
        if (n == 10) value = "JOHN DOE";
        if (n == 15) value = std::to_string(security);
        if (n == 19) value = std::to_string(minutes);
        if (n == 20) value = "GR";
        text += value + "\r\n";
    }
    return text;
}

// Comm type and handle come in as text so that the cases can write values such as 65541 or -3,
// which would not fit the 16-bit handle of the hand-over.
std::string door32_sys(const std::string& comm_type, const std::string& handle, long baud) {
    return comm_type + "\r\n" + handle + "\r\n" + std::to_string(baud) +
           "\r\nSome BBS\r\n3\r\nJOHN DOE\r\nJohnny\r\n20\r\n45\r\n1\r\n1\r\n";
}

// The type is the first line, the locked rate the fifth (0 for none) and the data file the
// eleventh. The tests change just these three.
std::string config(long locked, const std::string& data_file = "MARQUEL2.DAT", const std::string& type = "GAP") {
    return type + "\r\n.\r\nTest BBS\r\nSysop\r\n" + std::to_string(locked) + "\r\nY\r\n0\r\n0\r\n0\r\nF\r\n" + data_file +
           "\r\n";
}

// What the exit handler registered before the start-up saw after every
// later handler had run.
struct AfterExit {
    // The report is registered as a plain function without arguments, so what it compares against
    // has to be static. boot_machine() fills these in before a child is started.
    static inline pc::FarPtr vector_before{};
    static inline test::ScriptedLine* line = nullptr;
    static inline int64_t started_ms = 0;
    // Writes one line to the DOS standard output, where the parent finds it behind any error
    // message. The pattern is tested before the blanks, and "drawn" stands for a screen that is
    // neither.
    static void report() {
        char text[160];
        std::snprintf(text, sizeof text, "open=%d vector=%d screen=%s elapsed=%lld sent=", com_port.is_open ? 1 : 0,
                      pc::read_vector(0x0B) == vector_before ? 1 : 0,
                      pattern_intact() ? "untouched" : blank_rows(1, 25) ? "cleared" : "drawn",
                      static_cast<long long>(clock_ms() - started_ms));
        // The bytes sent go last and outside the fixed buffer: they may be long and hold escape
        // sequences, and a test can compare everything before "sent=" on its own.
        pc::dos_write(std::string(text) + line->sent);
    }
};

class CallStartTest : public test::MachineTest {
protected:
    // The clock is set before the boot because boot_machine() notes the starting time for the
    // report.
    void SetUp() override {
        MachineTest::SetUp();
        clock.set({2026, 12, 22, 14, 5, 30, 0});
        clock.set_idle_step(10);
        boot_machine(false);
        write_file("NODE.CFG", config(0));
        write_file("DOOR.SYS", door_sys(2, 2400));
    }
    void TearDown() override {
        // The host services outlast the test. A hand-over function left here would answer for the
        // next one.
        pc::host_services().line_handoff = nullptr;
        com_reset();
        terminal_reset();
        call_reset();
        MachineTest::TearDown();
    }
    // Gives a machine as if freshly switched on, and may be called again within a test, which the
    // tables do for each case. The door's own state is reset along with the lines, so nothing
    // carries over from the case before.
    void boot_machine(bool fossil_loaded, bool sysop_present = true) {
        com1 = test::ScriptedLine{};
        com2 = test::ScriptedLine{};
        call_reset();
        com_reset();
        terminal_reset();
        mt_host = 0;
        pc::MachineConfig config;
        pc::host_services().com = {&com1, &com2, nullptr, nullptr};
        // The FOSSIL driver serves the same scripted line as COM2, so a test watches com2
        // whichever way the door reaches it.
        pc::host_services().fossil = fossil_loaded ? &com2 : nullptr;
        config.sysop_present = sysop_present;
        pc::boot(config, pc::host_services());
        fill_pattern();
        // Read after the boot, which puts the machine's own vectors in place, and before the door
        // can hook the interrupt. A later match means the vector was given back.
        AfterExit::vector_before = pc::read_vector(0x0B);
        AfterExit::line = &com2;
        AfterExit::started_ms = clock_ms();
    }
    // Runs the start-up in the test's own process, so the globals can be looked at afterwards.
    // Cases in which the door exits belong in start_in_child().
    void start(std::initializer_list<std::string> args) {
        test::Args a(args);
        call_start(a.argc(), a.argv());
    }
    // The start-up (or the whole door) in a child that reports the state
    // after its exit: output is the DOS standard output, then the report.
    test::ChildResult start_in_child(std::initializer_list<std::string> args, bool whole_door = false) {
        return test::run_in_child([&] {
            // This must come before the door registers its shut-down. Exit handlers run last in,
            // first out, so registered later the report would describe the port and screen before
            // they were given back.
            pc::dos_atexit(AfterExit::report);
            test::Args a(args);
            if (whole_door) door_main(a.argc(), a.argv());
            call_start(a.argc(), a.argv());
        });
    }

    test::ScriptedLine com1, com2;
};

TEST_F(CallStartTest, ARemoteCallComesUpPortSetScreenClearedStatusDrawn) {
    start({"MARQUEL2", "NODE.CFG"});
    // boot_machine() set mt_host to 0, so the 2 can only come from this start-up.
    EXPECT_EQ(mt_host, 2) << "the multitasking host was looked for";
    EXPECT_STREQ(call_context.user_name, "JOHN DOE");
    EXPECT_EQ(call_context.port, 2);
    EXPECT_EQ(call_context.baud, 2400);
    // 0 means that no IRQ was named on the command line; the port then uses its usual one.
    EXPECT_EQ(call_context.irq, 0);
    // COM2 through the UART on IRQ 3, at the caller's rate, 8N1.
    EXPECT_FALSE(com_using_fossil);
    EXPECT_TRUE(com_port.is_open);
    EXPECT_EQ(com_port.base, 0x2F8);
    // Hardware interrupts 0 to 7 arrive at vectors 8 to 15, so IRQ 3 is vector 8 + 3 = 0x0B.
    EXPECT_EQ(pc::read_vector(0x0B), pc::far_fn(com_isr));
    ASSERT_FALSE(com2.speeds.empty());
    EXPECT_EQ(com2.speeds.back(), 2400u);
    ASSERT_FALSE(com2.formats.empty());
    EXPECT_EQ(com2.formats.back(), (pc::LineFormat{8, pc::Parity::none, 1}));
    EXPECT_EQ(com2.sent, "") << "the start-up sends the caller nothing";
    // The log-on time, the cleared window, the status bar, the cursor home.
    EXPECT_EQ(call_context.logon_hour, 14);
    EXPECT_EQ(call_context.logon_minute, 5);
    EXPECT_EQ(call_context.logon_second, 30);
    // The window is rows 1 to 23; rows 24 and 25 belong to the status bar and are checked below.
    EXPECT_TRUE(blank_rows(1, 23));
    EXPECT_EQ(cell(24, 1) >> 8, 0x70);
    EXPECT_EQ(row_text(24).substr(1, 8), "JOHN DOE");
    EXPECT_NE(row_text(25).find("(2400)"), std::string::npos);
    EXPECT_NE(row_text(25).find("Time Left:  45"), std::string::npos);
    EXPECT_EQ(con_cursor_row(), 1);
    EXPECT_EQ(con_cursor_column(), 1);
}

TEST_F(CallStartTest, TheShutDownResetsTheColourPausesAndGivesPortAndScreenBack) {
    // Port 0x21 is the mask register of the first interrupt controller. It is read before the
    // start-up, as opening the port has to unmask IRQ 3.
    const uint8_t mask_before = pc::inp(0x21);
    start({"MARQUEL2", "NODE.CFG"});
    // A colour other than the default, so that the reset sent at the end has something to undo.
    term_set_color(14, 1);
    // Empties the record of sent bytes, so that what is found after call_end() is the shut-down's
    // own output.
    com2.take_sent();
    // The start-up had already cleared the window. With the pattern back in place, blank rows
    // prove that the shut-down cleared the screen itself, status bar included.
    fill_pattern();
    const int64_t before = clock_ms();
    call_end();
    EXPECT_EQ(com2.sent, "\x1b[0;37;40m") << "sent while the port was still open";
    // The pause is measured on the machine's clock: one second.
    EXPECT_EQ(clock_ms() - before, 1000);
    EXPECT_FALSE(com_port.is_open);
    EXPECT_EQ(pc::read_vector(0x0B), AfterExit::vector_before);
    EXPECT_EQ(pc::inp(0x21), mask_before);
    ASSERT_FALSE(com2.controls.empty());
    EXPECT_TRUE(com2.controls.back().dtr) << "DTR stays up: the BBS keeps the call";
    EXPECT_TRUE(blank_rows(1, 25));
    EXPECT_EQ(con_cursor_row(), 1);
    EXPECT_EQ(con_cursor_column(), 1);
    EXPECT_EQ(local_fg, 7);
    EXPECT_EQ(local_bg, 0);
}

// Two rates are kept apart: the port runs at the locked 19200, while the caller's 2400 stays in
// the call context and is what the status bar shows.
TEST_F(CallStartTest, ALockedRateSetsThePortTheCallersRateStays) {
    write_file("NODE.CFG", config(19200));
    start({"MARQUEL2", "NODE.CFG"});
    ASSERT_FALSE(com2.speeds.empty());
    EXPECT_EQ(com2.speeds.back(), 19200u);
    EXPECT_EQ(call_context.baud, 2400);
    EXPECT_EQ(call_context.locked_baud, 19200);
    EXPECT_NE(row_text(25).find("(2400)"), std::string::npos);
}

TEST_F(CallStartTest, TheIrqArgumentAsATableOfCases) {
    struct Case {
        const char* argument;
        bool fossil;
        int irq;      // -1: the start-up stops
        // IRQ 5 lies at 8 + 5 = 0x0D. The second controller starts at vector 0x70 with IRQ 8, so
        // IRQ 15 lies at 0x70 + 7 = 0x77. An argument of 0 or "abc" leaves COM2 on IRQ 3, vector
        // 0x0B. Where 0 stands here, the vector is not compared.
        uint16_t vector;
    };
    const Case cases[] = {
        {"5", false, 5, 0x0D},       // the drop file is still read
        {"15", false, 15, 0x77},     // on the second controller
        {"0", false, 0, 0x0B},
        {"abc", false, 0, 0x0B},     // no number: the usual IRQ
        {"16", true, 0, 0},          // a FOSSIL driver: not looked at
        {"-1", true, 0, 0},
        {"16", false, -1, 0},
        {"-1", false, -1, 0},
        {"65541", false, -1, 0},     // judged whole, not by its low 16 bits
    };
    for (const Case& c : cases) {
        boot_machine(c.fossil);
        // 65541 is 0x10005: cut to 16 bits it would be 5, a valid IRQ, and the start-up would go
        // on. It has to be refused like 16 and -1.
        if (c.irq < 0) {
            const test::ChildResult r = start_in_child({"MARQUEL2", "NODE.CFG", c.argument});
            EXPECT_EQ(r.exit_code, 1) << c.argument;
            // Before the exit handler: port and screen as DOS had them.
            EXPECT_EQ(r.output, "\xFE ERROR: Invalid Nonstandard IRQ!\a\a\nopen=0 vector=1 screen=untouched elapsed=0 sent=")
                << c.argument;
            continue;
        }
        start({"MARQUEL2", "NODE.CFG", c.argument});
        EXPECT_EQ(call_context.irq, c.irq) << c.argument;
        EXPECT_STREQ(call_context.user_name, "JOHN DOE") << c.argument;
        EXPECT_EQ(com_using_fossil, c.fossil) << c.argument;
        // With a FOSSIL driver the door hooks no UART interrupt, so there is no vector to compare.
        if (!c.fossil) {
            EXPECT_EQ(com_port.vector, c.vector) << c.argument;
        }
    }
}

TEST_F(CallStartTest, ALocalCallOpensNoPortAndKeepsTheIrqAtZero) {
    // The name expected below is the one typed here, not the JOHN DOE of the DOOR.SYS that SetUp()
    // wrote: a local call asks at the console.
    console.typed = {"Jane Sysop"};
    start({"MARQUEL2", "NODE.CFG", "local"});
    EXPECT_STREQ(call_context.user_name, "Jane Sysop");
    EXPECT_EQ(call_context.baud, 0);
    EXPECT_EQ(call_context.irq, 0);
    EXPECT_FALSE(com_port.is_open);
    EXPECT_NE(row_text(25).find("(LOCAL)"), std::string::npos);
}

TEST_F(CallStartTest, ErrorsBeforeTheHandlerLeavePortAndScreenAlone) {
    std::filesystem::remove(dir / "DOOR.SYS");
    const test::ChildResult r = start_in_child({"MARQUEL2", "NODE.CFG"});
    EXPECT_EQ(r.exit_code, 1);
    // Had the shut-down run, the report would show a cleared screen, 1000 ms and a colour reset.
    // The zero time and the empty end show that it was not yet registered.
    EXPECT_EQ(r.output, "\xFE ERROR: .\\DOOR.SYS not found!\a\a\nopen=0 vector=1 screen=untouched elapsed=0 sent=");
}

// With nobody at the machine only a caller on a usable port can type; a
// call without one is refused before the port is touched.
TEST_F(CallStartTest, WithoutASysopACallNeedsACallerOnAUsablePort) {
    const std::string no_port = "open=0 vector=1 screen=untouched elapsed=0 sent=";
    // Port 0 and rate 0 each make the call local, while COM9 is a remote call on a port the door
    // cannot open, hence the two messages. The same files start when a sysop is present.
    const struct {
        int port;
        long baud;
        bool sysop;
        const char* output;  // nullptr: the start-up goes on
    } cases[] = {
        {0, 2400, false, "\xFE ERROR: The drop file makes this a local call, but there is no sysop keyboard!\a\a\n"},
        {2, 0, false, "\xFE ERROR: The drop file makes this a local call, but there is no sysop keyboard!\a\a\n"},
        {9, 2400, false,
         "\xFE ERROR: The drop file names COM9, which the door cannot use, and there is no sysop keyboard!\a\a\n"},
        {2, 2400, false, nullptr},
        {0, 2400, true, nullptr},
        {9, 2400, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.port) + " at " + std::to_string(c.baud) + (c.sysop ? "" : ", nobody"));
        boot_machine(false, c.sysop);
        write_file("DOOR.SYS", door_sys(c.port, c.baud));
        if (c.output != nullptr) {
            const test::ChildResult r = start_in_child({"MARQUEL2", "NODE.CFG"});
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.output, c.output + no_port);
        } else {
            start({"MARQUEL2", "NODE.CFG"});
            // The local call and the one on COM9 go on without a port; just COM2 is opened.
            EXPECT_EQ(com_port.is_open, c.port == 2);
            EXPECT_TRUE(blank_rows(1, 23)) << "the start-up went on to clear the screen";
        }
    }
}

// A DOOR32.SYS call hands its line to the machine before the FOSSIL test
// and before any port is opened.
TEST_F(CallStartTest, ADoor32CallHandsItsLineToTheMachineFirst) {
    using S = pc::LineHandoffStatus;
    const std::string no_port = "open=0 vector=1 screen=untouched elapsed=0 sent=";
    const struct {
        const char* what;
        const char* comm_type;
        const char* handle;
        long baud;
        // What the machine would answer if asked. The handles 65541 and -3 have ok here, so their
        // refusal must come from the door's own range check: as 16 bits they would turn into 5 and
        // 65533, other handles altogether.
        S answer;
        const char* asked;    // the request the machine saw, "" for none
        const char* output;   // nullptr: the start-up goes on
    } cases[] = {
        {"telnet", "2", "5", 38400, S::ok, "2 5 0", nullptr},
        {"serial", "1", "12", 19200, S::ok, "1 12 0", nullptr},
        {"the command line's line wins", "2", "5", 38400, S::already_bound, "2 5 0", nullptr},
        {"a machine that binds no lines", "2", "5", 38400, S::not_served, "2 5 0", nullptr},
        {"a closed descriptor", "2", "9", 38400, S::not_open, "2 9 0",
         "\xFE ERROR: Handle 9 is not an open socket, pipe or terminal!\a\a\n"},
        {"a handle beyond 16 bits", "2", "65541", 38400, S::ok, "",
         "\xFE ERROR: Handle 65541 is not an open socket, pipe or terminal!\a\a\n"},
        {"a negative handle", "2", "-3", 38400, S::ok, "",
         "\xFE ERROR: Handle -3 is not an open socket, pipe or terminal!\a\a\n"},
        {"handle 0", "2", "0", 38400, S::ok, "", nullptr},
        {"comm type 0 is local", "0", "5", 38400, S::ok, "", nullptr},
        {"rate 0 is local", "2", "5", 0, S::ok, "", nullptr},
        {"an unknown comm type", "7", "5", 38400, S::ok, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boot_machine(false);
        // Lower case here and upper case in the next test: the drop file type is recognised either
        // way.
        write_file("NODE.CFG", config(0, "MARQUEL2.DAT", "door32"));
        write_file("DOOR32.SYS", door32_sys(c.comm_type, c.handle, c.baud));
        // Static, so that the function handed to the machine can write to them while capturing
        // nothing but its answer. Both are reset for each case.
        static std::string asked;
        static bool port_untouched;
        asked.clear();
        port_untouched = false;
        const S answer = c.answer;
        pc::host_services().line_handoff = [answer](uint8_t type, uint16_t handle, uint16_t port) {
            asked = std::to_string(type) + " " + std::to_string(handle) + " " + std::to_string(port);
            // Noted at the moment of the hand-over; after the start-up the port may well be open.
            port_untouched = !com_port.is_open && !com_using_fossil;
            return answer;
        };
        if (c.output != nullptr) {
            const test::ChildResult r = start_in_child({"MARQUEL2", "NODE.CFG"});
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.output, c.output + no_port);
        } else {
            console.typed = {"Jane Sysop"};
            start({"MARQUEL2", "NODE.CFG"});
            EXPECT_EQ(asked, c.asked);
            // If the machine was not asked, port_untouched is still false from the reset above and
            // says nothing.
            if (!asked.empty()) {
                EXPECT_TRUE(port_untouched);
            }
            EXPECT_EQ(com_port.is_open, call_context.port == 1);
            EXPECT_TRUE(blank_rows(1, 23)) << "the start-up went on to clear the screen";
        }
        pc::host_services().line_handoff = nullptr;
    }
}

TEST_F(CallStartTest, TheHandOverComesBeforeTheFossilTest) {
    boot_machine(true);
    write_file("NODE.CFG", config(0, "MARQUEL2.DAT", "DOOR32"));
    write_file("DOOR32.SYS", door32_sys("2", "5", 38400));
    // Starts as true, so the test fails if the hand-over function is never called.
    static bool fossil_seen_before = true;
    pc::host_services().line_handoff = [](uint8_t, uint16_t, uint16_t) {
        fossil_seen_before = com_using_fossil;
        return pc::LineHandoffStatus::already_bound;
    };
    start({"MARQUEL2", "NODE.CFG"});
    pc::host_services().line_handoff = nullptr;
    EXPECT_FALSE(fossil_seen_before);
    EXPECT_TRUE(com_using_fossil) << "the FOSSIL the command line loaded serves the call";
}

TEST_F(CallStartTest, AnExitWith99RunsTheShutDown) {
    // The directory does not exist. The start-up itself succeeds, and the door stops later, when
    // its shut-down is already registered.
    write_file("NODE.CFG", config(0, "NODIR\\MARQUEL2.DAT"));
    const test::ChildResult r = start_in_child({"MARQUEL2", "NODE.CFG"}, true);
    EXPECT_EQ(r.exit_code, 99);
    // One pause and one colour reset: a shut-down run twice would show 2000 ms or a second
    // sequence.
    EXPECT_EQ(r.output, "open=0 vector=1 screen=cleared elapsed=1000 sent=\x1b[0;37;40m");
}

TEST_F(CallStartTest, EveryEndOfTheBoardRunsTheShutDownOnce) {
    // The caller types N at the board: cleared, then the shut-down.
    com2.type("N");
    const test::ChildResult r = start_in_child({"MARQUEL2", "NODE.CFG"}, true);
    EXPECT_EQ(r.exit_code, 0);
    // The board's own clear followed directly by the shut-down's reset. A second reset would push
    // the clear out of this tail and fail the comparison.
    const std::string tail = "\x1b[2J\x1b[0;37;40m";
    // Sizes are unsigned, so with a shorter output the subtraction below would wrap around.
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    EXPECT_EQ(r.output.substr(0, r.output.find("sent=")), "open=0 vector=1 screen=cleared elapsed=1000 ");
}

}  // namespace
