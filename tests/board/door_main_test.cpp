// The door's entry: the start-up steps in order, and how each ends.
#include <string>

#include "door/board/board.h"
#include "door/call/call_setup.h"
#include "door/serial/serial.h"
#include "door/terminal/terminal.h"
#include "pc/dos.h"
#include "pc/host/console.h"
#include "pc/keyboard.h"
#include "tests/support/args.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_machine.h"

namespace {

// Runs door_main from its command line to its exit and checks the exit code, the output and
// whether the data file was made. A test writes the configuration and drop file, prepares typed
// names or keys, and starts the door in a child, since the door ends by exiting. Tests about a
// remote caller also register report_sent, which turns the bytes sent on com1 into the child's
// output. SetUp must clear the door's global state and boot with com1 attached before any of this.
class DoorMainTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // A door left waiting ends by the inactivity limit, never hangs.
        clock.set_idle_step(1000);
        call_reset();
        com_reset();
        terminal_reset();
        door_config = DoorConfig{};
        pc::MachineConfig config;
        // The scripted line is the first port; the other three are absent. It has to be in place
        // before the boot below, which is handed these services.
        pc::host_services().com = {&com1, nullptr, nullptr, nullptr};
        pc::boot(config, pc::host_services());
    }
    void TearDown() override {
        // The serial state is cleared while com1 still exists, as the fixture's members are
        // destroyed after TearDown.
        com_reset();
        terminal_reset();
        call_reset();
        MachineTest::TearDown();
    }
    // The door in a child; `keys` typed on the local keyboard beforehand.
    test::ChildResult run(std::initializer_list<std::string> args, std::string_view keys = "") {
        return test::run_in_child([&] {
            // The keys are queued inside the child, before the door starts, so they wait for its
            // first question.
            for (const char k : keys) pc::keyboard_push(static_cast<uint8_t>(k));
            test::Args a(args);
            door_main(a.argc(), a.argv());
        });
    }
    test::ScriptedLine com1;
};

// The first line is the BBS type, the second the drop path, the fifth the locked rate and the last
// the data file.
const char* const example_cfg = "GAP\r\n.\r\nA BBS\r\nSysop\r\n0\r\nY\r\n0\r\n0\r\n0\r\nS\r\nMARQUEL2.DAT\r\n";

TEST_F(DoorMainTest, WithoutArgumentsTheDoorStopsWithItsMessage) {
    const test::ChildResult r = run({"MARQUEL2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "\xFE ERROR: Config file name not specified on command line!\a\a\n");
}

TEST_F(DoorMainTest, ALocalCallAsksTheNameAndCreatesTheDataFile) {
    write_file("marquel1.cfg", example_cfg);
    // The empty first line is refused, which is why the prompt appears twice in the output below.
    console.typed = {"", "Jane"};
    const test::ChildResult r = run({"MARQUEL2", "marquel1.cfg", "local"}, "N");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "\xFE Local Logon\n\xFE Please enter your name: \xFE Please enter your name: ");
    std::string empty_lines;
    // A newly created data file consists of 48 empty lines.
    for (int i = 0; i < 48; ++i) empty_lines += "\r\n";
    EXPECT_EQ(read_file("MARQUEL2.DAT"), empty_lines);
}

TEST_F(DoorMainTest, ADataFileThatCannotBeCreatedEndsWithCode99AfterTheLogon) {
    // NODIR is never created, so making the data file inside it must fail. The logon text in the
    // output shows that this happens after the name was typed, and code 99 sets it apart from the
    // start-up errors with code 1.
    write_file("NODE.CFG", "GAP\r\n.\r\nA BBS\r\nSysop\r\n0\r\nY\r\n0\r\n0\r\n0\r\nS\r\nNODIR\\MARQUEL2.DAT\r\n");
    console.typed = {"Jane"};
    const test::ChildResult r = run({"MARQUEL2", "NODE.CFG", "LOCAL"});
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(r.output, "\xFE Local Logon\n\xFE Please enter your name: ");
}

TEST_F(DoorMainTest, ACallThatIsNotLocalReadsItsDropFileAndNeedsNoName) {
    write_file("node.cfg", example_cfg);
    std::string door_sys;
    for (int n = 1; n <= 36; ++n) door_sys += (n == 1 ? std::string("COM1:") : n == 10 ? "JOHN DOE" : "0") + "\r\n";
    write_file("door.sys", door_sys);
    const test::ChildResult r = run({"MARQUEL2", "node.cfg"}, "N");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(exists("MARQUEL2.DAT"));
}

TEST_F(DoorMainTest, ACallThatIsNotLocalStopsWithoutItsDropFile) {
    write_file("node.cfg", example_cfg);
    // A second argument other than LOCAL does not make the call local, so the drop file is still
    // required.
    const test::ChildResult r = run({"MARQUEL2", "node.cfg", "5"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "\xFE ERROR: .\\DOOR.SYS not found!\a\a\n");
    EXPECT_FALSE(exists("MARQUEL2.DAT"));
}

TEST_F(DoorMainTest, TheExampleConfigurationStartsALocalCall) {
    const std::filesystem::path example = std::filesystem::path(EXAMPLES_DIR) / "MARQUEL1.CFG";
    // Working on a copy puts the example in the test's own directory, where the door looks for it.
    std::filesystem::copy_file(example, dir / "MARQUEL1.CFG");
    console.typed = {"Sysop"};
    const test::ChildResult r = run({"MARQUEL2", "MARQUEL1.CFG", "LOCAL"}, "N");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(exists("MARQUEL2.DAT"));
}

// DOOR.SYS of a caller on COM1 at 2400 bit/s; `graphics` is line 20.
std::string remote_door_sys(const std::string& graphics) {
    std::string text;
    // DOOR.SYS needs 36 lines to be accepted; lines without a role here are "0".
    for (int n = 1; n <= 36; ++n) {
        text += (n == 1 ? std::string("COM1:") : n == 2 ? "2400" : n == 10 ? "JOHN DOE" : n == 20 ? graphics : "0") + "\r\n";
    }
    return text;
}

// Three rounds of backspace, blank, backspace follow the three bytes of the query, wiping them
// from a terminal that prints them.
const std::string rip_query = "\x1b[!\b \b\b \b\b \b";

// What the caller got, written out after every exit handler has run.
test::ScriptedLine* reported_line = nullptr;
// An exit handler takes no arguments, so it finds the line through reported_line, which must be
// set before the child starts.
void report_sent() { pc::dos_write(reported_line->sent); }

TEST_F(DoorMainTest, ACallerWithoutAnsiIsProbedAndARipTerminalGetsColour) {
    write_file("node.cfg", example_cfg);
    write_file("door.sys", remote_door_sys("NG"));
    // `sent` keeps the query once it has gone out, so without this flag the reply would be typed
    // again on later reads.
    bool answered = false;
    com1.on_read = [&] {
        // The terminal answers the query; then the caller leaves at the prompt.
        if (!answered && com1.sent.find(rip_query) != std::string::npos) {
            com1.type("RIPSCRIP015400");
            answered = true;
        }
        // Typing only when nothing is pending keeps the answers from piling up.
        if (com1.sent.find("Data File>)? ") != std::string::npos && com1.incoming.empty()) com1.type("N");
    };
    reported_line = &com1;
    const test::ChildResult r = test::run_in_child([&] {
        // Handlers run in reverse order of registration, so registering before door_main lets this
        // one run last and include what the door sends while exiting.
        pc::dos_atexit(report_sent);
        test::Args a({"MARQUEL2", "node.cfg"});
        door_main(a.argc(), a.argv());
    });
    EXPECT_EQ(r.exit_code, 0);
    // The substr below throws if the output is shorter than the query, so the test stops here on a
    // mismatch.
    ASSERT_EQ(r.output.substr(0, rip_query.size()), rip_query) << "the probe comes first";
    // The board in colour, cleared with ANSI.
    EXPECT_EQ(r.output.substr(rip_query.size(), 4), "\x1b[2J");
    EXPECT_NE(r.output.find("\x1b[0;1;"), std::string::npos);
}

TEST_F(DoorMainTest, NoAnswerToTheProbeLeavesTheCallWithoutColour) {
    write_file("node.cfg", example_cfg);
    write_file("door.sys", remote_door_sys("NG"));
    // Nothing replies to the query here; the only thing typed is the answer at the prompt.
    com1.on_read = [&] {
        if (com1.sent.find("Data File>)? ") != std::string::npos && com1.incoming.empty()) com1.type("N");
    };
    reported_line = &com1;
    const test::ChildResult r = test::run_in_child([&] {
        pc::dos_atexit(report_sent);
        test::Args a({"MARQUEL2", "node.cfg"});
        door_main(a.argc(), a.argv());
    });
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.output.substr(0, rip_query.size()), rip_query);
    EXPECT_EQ(r.output[rip_query.size()], '\x0C') << "cleared with a form feed";
    // The search starts after the query, which contains an escape character itself.
    EXPECT_EQ(r.output.find('\x1b', rip_query.size()), std::string::npos) << "no colour at all";
}

TEST_F(DoorMainTest, ACallerWithAnsiIsNotProbed) {
    write_file("node.cfg", example_cfg);
    write_file("door.sys", remote_door_sys("GR"));
    reported_line = &com1;
    const test::ChildResult r = test::run_in_child([&] {
        // The door is left from the local keyboard, so the scripted line needs no reader callback.
        pc::keyboard_push('N');
        pc::dos_atexit(report_sent);
        test::Args a({"MARQUEL2", "node.cfg"});
        door_main(a.argc(), a.argv());
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output.substr(0, 4), "\x1b[2J");
    EXPECT_EQ(r.output.find("\x1b[!"), std::string::npos);
}

TEST_F(DoorMainTest, ALockedOutCallerNeverSeesTheBoard) {
    write_file("node.cfg", example_cfg);
    write_file("door.sys", remote_door_sys("GR"));
    // The entry is in lower case while the drop file says JOHN DOE, so the match must ignore case.
    write_file("LOCKOUT.DAT", "john doe\r\n");
    reported_line = &com1;
    const test::ChildResult r = test::run_in_child([&] {
        pc::dos_atexit(report_sent);
        test::Args a({"MARQUEL2", "node.cfg"});
        door_main(a.argc(), a.argv());
    });
    EXPECT_EQ(r.exit_code, 0);
    // This is all the caller receives: a cleared screen and the colours set back to grey on black.
    // The exit code is 0, as being locked out is not a start-up error.
    EXPECT_EQ(r.output, "\x1b[2J\x1b[0;37;40m");
    EXPECT_FALSE(exists("MARQUEL2.DAT")) << "the data file was never opened";
}

}  // namespace
