// How a call ends on each form of caller line, through the built door: the
// caller leaving, hanging up (end of file, a reset, SIGHUP, SIGTERM) while the door
// is held by XOFF with its receive buffer full or blocked on a reader who
// stopped reading, and a port whose line cannot be opened.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_fixture.h"
#include "tests/support/door_line.h"
#include "tests/support/real_time.h"

namespace {

using namespace e2e;
using test::DoorOnLine;
using test::LineForm;

constexpr int start_ms = 10000;  // the sanitizer build starts slowly
// A hang-up ends the call within about a second (the shut-down's own pause
// is one); this bounds the wait for it generously.
constexpr int hang_up_ms = 4000;

const std::string prompt_text = "Do You Want to Add a New Message";

class LineEnd : public DoorCall {};

// Also the sanitizer run's check of an ordinary exit on every line form:
// anything it reports ends the door with another exit code and shows on
// standard error.
TEST_F(LineEnd, EveryLineFormEndsCleanlyWhenTheCallerLeaves) {
    for (const auto& f : test::all_line_forms()) {
        SCOPED_TRACE(f.name);
        DoorOnLine door;
        ASSERT_TRUE(door.start(MARQUEL2_BINARY, dir.string(), f.form, {"NODE1.CFG"}));
        ASSERT_TRUE(door.wait_for(prompt_text, start_ms)) << door.received() << door.errors();
        door.send("N");
        EXPECT_EQ(door.wait_exit(wait_ms), 0) << door.errors();
        EXPECT_EQ(door.errors(), "");
        EXPECT_NE(door.received().find(clear_screen + reset_colour), std::string::npos) << "the shut-down ran";
    }
}

enum class HangUp { end_of_file, reset, sighup, sigterm };

// XOFF at the prompt, then keys that make the door draw the board again
// and again, then more than any receive buffer holds: the door is stuck
// sending (a FOSSIL's queue full) when the caller goes.
void expect_hang_up_ends_a_held_call(const fs::path& dir, LineForm form, HangUp how) {
    DoorOnLine door;
    ASSERT_TRUE(door.start(MARQUEL2_BINARY, dir.string(), form, {"NODE1.CFG"}));
    // Flow control is on once the door has opened its port.
    ASSERT_TRUE(door.wait_for(prompt_text, start_ms)) << door.errors();
    door.send("\x13");
    door.stop_reading();
    std::string keys;
    for (int i = 0; i < 6; ++i) keys += "D\r";
    door.send(keys + std::string(6000, 'x'));
    door.pump(300);
    const int64_t at = test::ms_now();
    switch (how) {
    case HangUp::end_of_file: door.hang_up(); break;
    case HangUp::reset: door.reset(); break;
    case HangUp::sighup: door.signal(SIGHUP); break;
    case HangUp::sigterm: door.signal(SIGTERM); break;
    }
    EXPECT_EQ(door.wait_exit(hang_up_ms), 0) << door.errors();
    EXPECT_LE(door.ended_ms() - at, hang_up_ms);
}

void expect_hang_up_ends_a_held_call(const fs::path& dir, HangUp how) {
    for (const auto& f : test::all_line_forms()) {
        SCOPED_TRACE(f.name);
        expect_hang_up_ends_a_held_call(dir, f.form, how);
    }
}

TEST_F(LineEnd, EndOfFileEndsTheCallWhileOutputIsHeldAndTheReceiveBufferIsFull) {
    expect_hang_up_ends_a_held_call(dir, HangUp::end_of_file);
}

TEST_F(LineEnd, AResetConnectionEndsTheCallWhileOutputIsHeldAndTheReceiveBufferIsFull) {
    expect_hang_up_ends_a_held_call(dir, LineForm::fossil_tcp, HangUp::reset);
}

TEST_F(LineEnd, SighupEndsTheCallWhileOutputIsHeldAndTheReceiveBufferIsFull) {
    expect_hang_up_ends_a_held_call(dir, HangUp::sighup);
}

TEST_F(LineEnd, SigtermEndsTheCallWhileOutputIsHeldAndTheReceiveBufferIsFull) {
    expect_hang_up_ends_a_held_call(dir, HangUp::sigterm);
}

// The BBS keeps the door's stdout open but no longer reads it, and closes
// its stdin: the door, blocked writing, ends all the same.
TEST_F(LineEnd, StdioInputClosingEndsADoorBlockedOnItsOutput) {
    for (const LineForm form : {LineForm::fossil_stdio, LineForm::uart_stdio}) {
        SCOPED_TRACE(form == LineForm::fossil_stdio ? "fossil" : "com2");
        DoorOnLine door;
        ASSERT_TRUE(door.start(MARQUEL2_BINARY, dir.string(), form, {"NODE1.CFG"}, 4096));
        std::string keys;
        for (int i = 0; i < 8; ++i) keys += "D\r";
        door.send(keys + std::string(6000, 'x'));
        door.pump(500);
        const int64_t at = test::ms_now();
        door.close_input();
        EXPECT_EQ(door.wait_exit(hang_up_ms), 0) << door.errors();
        EXPECT_LE(door.ended_ms() - at, hang_up_ms);
    }
}

// A port whose line cannot be opened (no such device, a typo) is a port
// with no call: the door ends at once, as for a lost carrier, and the
// report naming the line is left readable once the door gave the sysop's
// terminal back, or on standard error without one.
TEST_F(LineEnd, ALineThatCannotBeOpenedEndsTheCallAndStaysReported) {
    const std::string missing = (dir / "ttyS9").string();
    const struct {
        const char* option;
        const char* label;
    } lines[] = {{"--com2=", "COM2"}, {"--fossil=", "FOSSIL"}};
    for (const auto& l : lines) {
        for (const bool console : {true, false}) {
            SCOPED_TRACE(std::string(l.label) + (console ? ", sysop terminal" : ", --console=none"));
            test::PtyScreen screen;
            ASSERT_TRUE(screen.ok());
            std::vector<std::string> argv = {MARQUEL2_BINARY, l.option + missing};
            if (!console) argv.push_back("--console=none");
            argv.push_back("NODE1.CFG");
            test::SpawnOptions options;
            options.cwd = dir.string();
            ASSERT_TRUE(screen.spawn(argv, options));
            EXPECT_EQ(screen.wait_exit(wait_ms), 0);
            screen.settle(50, 500);
            EXPECT_FALSE(screen.alt_screen());
            const std::string report = std::string(l.label) + ": " + missing + ": No such file or directory";
            EXPECT_NE(screen.screen_text().find(report), std::string::npos) << screen.screen_text();
        }
    }
}

}  // namespace
