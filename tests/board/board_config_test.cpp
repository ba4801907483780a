// The board's settings from configuration lines 6-11.
#include <string>
#include <vector>

#include "door/board/board.h"
#include "door/call/call_context.h"
#include "door/call/call_setup.h"
#include "tests/support/test_machine.h"

namespace {

class BoardConfigTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        use_memory_files();
        call_reset();
        door_config = DoorConfig{};
    }
};

// Lines 6-11, after the five that call set-up reads.
struct ConfigCase {
    const char* what;
    int16_t security;
    std::vector<std::string> board_lines;
    const char* last_end = "\r\n";  // after the last line
    bool alias_allowed;
    int16_t min_read, min_write, min_delete;
    bool may_read, may_write, may_delete;
    DateStyle date_style;
    const char* data_file;
};

TEST_F(BoardConfigTest, LinesSixToElevenAsATableOfCases) {
    const ConfigCase cases[] = {
        {"yes enables aliases", 0, {"yes", "0", "0", "0", "N", "A.DAT"}, "\r\n",
         true, 0, 0, 0, true, true, true, DATE_NUMBERS, "A.DAT"},
        {"a blank before Y does not", 0, {" Y", "0", "0", "0", "N", "A.DAT"}, "\r\n",
         false, 0, 0, 0, true, true, true, DATE_NUMBERS, "A.DAT"},
        {"short", 0, {"y", "0", "0", "0", "short", "A.DAT"}, "\r\n",
         true, 0, 0, 0, true, true, true, DATE_SHORT, "A.DAT"},
        {"full", 0, {"n", "0", "0", "0", "full", "A.DAT"}, "\r\n",
         false, 0, 0, 0, true, true, true, DATE_FULL, "A.DAT"},
        {"F", 0, {"n", "0", "0", "0", "F", "A.DAT"}, "\r\n",
         false, 0, 0, 0, true, true, true, DATE_FULL, "A.DAT"},
        {"N", 0, {"n", "0", "0", "0", "N", "A.DAT"}, "\r\n",
         false, 0, 0, 0, true, true, true, DATE_NUMBERS, "A.DAT"},
        {"X", 0, {"n", "0", "0", "0", "X", "A.DAT"}, "\r\n",
         false, 0, 0, 0, true, true, true, DATE_NUMBERS, "A.DAT"},
        {"empty date line", 0, {"n", "0", "0", "0", "", "A.DAT"}, "\r\n",
         false, 0, 0, 0, true, true, true, DATE_NUMBERS, "A.DAT"},
        {"reads, may not write, may delete", 10, {"N", "10", "20", "5", "N", "A.DAT"}, "\r\n",
         false, 10, 20, 5, true, false, true, DATE_NUMBERS, "A.DAT"},
        {"security 0 below a write minimum of 1", 0, {"N", "0", "1", "0", "N", "A.DAT"}, "\r\n",
         false, 0, 1, 0, true, false, true, DATE_NUMBERS, "A.DAT"},
        {"letters only", 0, {"N", "none", "  30 ", "-2", "N", "A.DAT"}, "\r\n",
         false, 0, 30, -2, true, false, true, DATE_NUMBERS, "A.DAT"},
        {"a minimum keeps its low 16 bits", 100, {"N", "65636", "70000", "32768", "N", "A.DAT"}, "\r\n",
         false, 100, 4464, -32768, true, false, true, DATE_NUMBERS, "A.DAT"},
        {"empty data file line", 0, {"N", "0", "0", "0", "N", ""}, "\r\n",
         false, 0, 0, 0, true, true, true, DATE_NUMBERS, "MARQUEL2.DAT"},
        {"data file without a final line end", 0, {"N", "0", "0", "0", "N", "C:\\BBS\\POSTS.DAT"}, "",
         false, 0, 0, 0, true, true, true, DATE_NUMBERS, "C:\\BBS\\POSTS.DAT"},
        {"data file name kept as written", 0, {"N", "0", "0", "0", "N", " posts.dat "}, "\n",
         false, 0, 0, 0, true, true, true, DATE_NUMBERS, " posts.dat "},
        {"exactly five lines", 0, {}, "",
         false, 0, 0, 0, true, true, true, DATE_NUMBERS, "MARQUEL2.DAT"},
        {"ends after the write minimum", 3, {"Y", "2", "4"}, "\r\n",
         true, 2, 4, 0, true, false, true, DATE_NUMBERS, "MARQUEL2.DAT"},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "GAP\r\nC:\\BBS\r\nBBS\r\nSysop\r\n0\r\n";
        for (std::size_t i = 0; i < c.board_lines.size(); ++i) {
            text += c.board_lines[i];
            text += i + 1 < c.board_lines.size() ? "\r\n" : c.last_end;
        }
        write_file("BOARD.CFG", text);
        call_context.security = c.security;
        read_board_config("BOARD.CFG");
        const DoorConfig& got = door_config;
        EXPECT_EQ(got.alias_allowed, c.alias_allowed);
        EXPECT_EQ(got.min_read, c.min_read);
        EXPECT_EQ(got.min_write, c.min_write);
        EXPECT_EQ(got.min_delete, c.min_delete);
        EXPECT_EQ(got.may_read, c.may_read);
        EXPECT_EQ(got.may_write, c.may_write);
        EXPECT_EQ(got.may_delete, c.may_delete);
        EXPECT_EQ(got.date_style, c.date_style);
        EXPECT_STREQ(got.data_file, c.data_file);
    }
}

TEST_F(BoardConfigTest, AReadMinimumAboveTheCallersLevelShutsTheCallerOut) {
    write_file("BOARD.CFG", "GAP\r\n\r\n\r\n\r\n0\r\nN\r\n200\r\n200\r\n200\r\nN\r\n\r\n");
    call_context.security = 199;
    read_board_config("BOARD.CFG");
    EXPECT_FALSE(door_config.may_read);
    EXPECT_FALSE(door_config.may_write);
    EXPECT_FALSE(door_config.may_delete);
    call_context.security = 200;
    read_board_config("BOARD.CFG");
    EXPECT_TRUE(door_config.may_read);
    EXPECT_TRUE(door_config.may_write);
    EXPECT_TRUE(door_config.may_delete);
}

TEST_F(BoardConfigTest, AVanishedFileEndsTheDoorWithCodeOneAndNoMessage) {
    const test::ChildResult r = test::run_in_child([] { read_board_config("GONE.CFG"); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "");
}

}  // namespace
