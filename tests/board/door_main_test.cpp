// The door's entry: the start-up steps in order, and how each ends.
#include <string>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "tests/support/args.h"
#include "tests/support/test_machine.h"

namespace {

class DoorMainTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        call_reset();
        door_config = DoorConfig{};
    }
    test::ChildResult run(std::initializer_list<std::string> args) {
        return test::run_in_child([&] {
            test::Args a(args);
            door_main(a.argc(), a.argv());
        });
    }
};

const char* const example_cfg = "GAP\r\n.\r\nA BBS\r\nSysop\r\n0\r\nY\r\n0\r\n0\r\n0\r\nS\r\nMARQUEL2.DAT\r\n";

TEST_F(DoorMainTest, WithoutArgumentsTheDoorStopsWithItsMessage) {
    const test::ChildResult r = run({"MARQUEL2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "\xFE ERROR: Config file name not specified on command line!\a\a\n");
}

TEST_F(DoorMainTest, ALocalCallAsksTheNameAndCreatesTheDataFile) {
    write_file("marquel1.cfg", example_cfg);
    console.typed = {"", "Jane"};
    const test::ChildResult r = run({"MARQUEL2", "marquel1.cfg", "local"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "\xFE Local Logon\n\xFE Please enter your name: \xFE Please enter your name: ");
    std::string empty_lines;
    for (int i = 0; i < 48; ++i) empty_lines += "\r\n";
    EXPECT_EQ(read_file("MARQUEL2.DAT"), empty_lines);
}

TEST_F(DoorMainTest, ADataFileThatCannotBeCreatedEndsWithCode99AfterTheLogon) {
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
    const test::ChildResult r = run({"MARQUEL2", "node.cfg"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(exists("MARQUEL2.DAT"));
}

TEST_F(DoorMainTest, ACallThatIsNotLocalStopsWithoutItsDropFile) {
    write_file("node.cfg", example_cfg);
    const test::ChildResult r = run({"MARQUEL2", "node.cfg", "5"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "\xFE ERROR: .\\DOOR.SYS not found!\a\a\n");
    EXPECT_FALSE(exists("MARQUEL2.DAT"));
}

TEST_F(DoorMainTest, TheExampleConfigurationStartsALocalCall) {
    const std::filesystem::path example = std::filesystem::path(EXAMPLES_DIR) / "MARQUEL1.CFG";
    std::filesystem::copy_file(example, dir / "MARQUEL1.CFG");
    console.typed = {"Sysop"};
    const test::ChildResult r = run({"MARQUEL2", "MARQUEL1.CFG", "LOCAL"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(exists("MARQUEL2.DAT"));
}

}  // namespace
