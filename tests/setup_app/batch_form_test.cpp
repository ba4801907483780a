// The "Batch File Setup" box and the batch file it writes, byte for byte.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/setup_app/setup_fixture.h"

namespace {

using namespace setup_test;
using namespace setup_test::keys;

class BatchForm : public SetupTest {
protected:
    // Into the form, then `typed` with \t for Tab and \r for Enter.
    void fill(std::string_view typed) {
        type({'2', enter});
        for (const char ch : typed) script.keys.push_back(ch == '\t' ? tab : ch == '\r' ? enter : static_cast<uint8_t>(ch));
    }
};

TEST_F(BatchForm, DrawsItsBoxOverTheMenu) {
    fill("");
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(8, 10, "\xC9", 0x1F));
    EXPECT_TRUE(r.shows(22, 70, "\xBC", 0x1F));
    EXPECT_TRUE(r.shows(8, 11, " Batch File Setup ", 0x1C));
    const struct { const char* label; int row, col, field_col, length; } fields[] = {
        {"BBS Directory:", 9, 13, 28, 40},         {"Marquel Directory:", 11, 11, 30, 40},
        {"Config File Name:", 13, 19, 37, 12},     {"Non-Standard IRQ:", 15, 20, 38, 1},
        {"Command To Restart Board:", 17, 21, 47, 12},
    };
    for (const auto& f : fields) {
        EXPECT_TRUE(r.shows(f.row, f.col, f.label, 0x1E)) << f.label;
        EXPECT_TRUE(r.shows(f.row, f.field_col, std::string(static_cast<std::size_t>(f.length), '\xB2'), 0x02))
            << f.label;
    }
    EXPECT_TRUE(r.shows(13, 51, "(NAME.EXT)", 0x1E));
    EXPECT_TRUE(r.shows(15, 41, "(Blank if Standard)", 0x1E));
    EXPECT_TRUE(r.shows(19, 25, "Batch File Name:", 0x1E));
    EXPECT_TRUE(r.shows(19, 42, "MARQUEL2.BAT", 0x4E));
    EXPECT_TRUE(r.shows(21, 23, "    OK    ", 0x74));
    EXPECT_TRUE(r.shows(21, 45, "  Cancel  ", 0x74));
    // The Setup drop-down stays visible above the box.
    EXPECT_TRUE(r.shows(4, 15, " Setup Batch   ", 0x31));
    EXPECT_EQ(r.cursor_row, 9);
    EXPECT_EQ(r.cursor_col, 28);
}

struct FileCase {
    const char* name;
    std::string typed;
    std::string bytes;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class BatchFiles : public BatchForm, public ::testing::WithParamInterface<FileCase> {};

TEST_P(BatchFiles, AreWrittenAsTyped) {
    fill(GetParam().typed);
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_EQ(read_file("MARQUEL2.BAT"), GetParam().bytes);
    EXPECT_TRUE(r.shows(0, 32, "Marquel/2 Setup", 0x1E));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BatchFiles,
    ::testing::Values(
        FileCase{"WithAnIrq", "C:\\BBS\tC:\\DOORS\\MQ\tMARQUEL1.CFG\t5\tBBS.BAT\t\t\r",
                 "ECHO OFF\r\ncd C:\\DOORS\\MQ\r\nMARQUEL2.EXE MARQUEL1.CFG 5\r\ncd C:\\BBS\r\nBBS.BAT"},
        FileCase{"WithoutAnIrqLineThreeEndsInABlank", "C:\\BBS\rC:\\DOORS\\MQ\rNODE1.CFG\r\rBBS.BAT\r\r\r",
                 "ECHO OFF\r\ncd C:\\DOORS\\MQ\r\nMARQUEL2.EXE NODE1.CFG \r\ncd C:\\BBS\r\nBBS.BAT"},
        FileCase{"EverythingEmpty", "\t\t\t\t\t\t\r", "ECHO OFF\r\ncd \r\nMARQUEL2.EXE  \r\ncd \r\n"},
        // One digit only: the second beeps, a letter cannot be typed.
        FileCase{"TheIrqTakesOneDigit", "\t\t\tx12\t\t\t\r", "ECHO OFF\r\ncd \r\nMARQUEL2.EXE  1\r\ncd \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchForm, TheBatchFileNameCanBeChangedAndReplacesAFile) {
    write_file("START.BAT", "old contents that are longer than the new ones\r\n");
    fill("\t\t\t\tRESTART\t");
    type_n(del, 12);
    type("START.BAT\t\r");
    ASSERT_EQ(run_setup().exit_code, keys_used_up);
    EXPECT_FALSE(exists("MARQUEL2.BAT"));
    EXPECT_EQ(read_file("START.BAT"), "ECHO OFF\r\ncd \r\nMARQUEL2.EXE  \r\ncd \r\nRESTART");
}

TEST_F(BatchForm, EscAndCancelLeaveWithoutAFile) {
    const Shot start = run_setup();
    for (const std::string way : {"\x1b", "\t\t\t\t\t\x1b", "\t\t\t\t\t\t\x1b", "\t\t\t\t\t\t\t\r"}) {
        fill(way);
        const Shot r = run_setup();
        ASSERT_EQ(r.exit_code, keys_used_up);
        EXPECT_TRUE(r.same_screen(start));
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

TEST_F(BatchForm, TheFocusWrapsBothWays) {
    // Tab from Cancel and Shift-Tab from the first field.
    fill(std::string(8, '\t'));
    Shot r = run_setup();
    EXPECT_EQ(r.cursor_row, 9);
    EXPECT_EQ(r.cursor_col, 28);
    EXPECT_TRUE(r.shows(21, 45, "  Cancel  ", 0x74));
    fill("");
    type({shift_tab});
    r = run_setup();
    EXPECT_TRUE(r.shows(21, 45, ">>Cancel<<", 0x74));
    EXPECT_TRUE(r.shows(21, 23, "    OK    ", 0x74));
    fill("");
    type({shift_tab, shift_tab, shift_tab});
    r = run_setup();
    EXPECT_TRUE(r.shows(21, 45, "  Cancel  ", 0x74));
    EXPECT_EQ(r.cursor_row, 19);
    EXPECT_EQ(r.cursor_col, 42);
}

TEST_F(BatchForm, WithoutABatchFileNameNothingIsWritten) {
    fill("\t\t\t\t\t");
    type_n(del, 12);
    type("\t\r");
    Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_TRUE(r.shows(19, 55, "<--YOU NEED A", 0x1E));
    EXPECT_TRUE(r.shows(20, 58, "FILE NAME", 0x1E));
    EXPECT_EQ(r.cursor_row, 19);
    EXPECT_EQ(r.cursor_col, 42);

    // A name that cannot be created: said in the same place, nothing written.
    fill("\t\t\t\t\t");
    type_n(del, 12);
    type("\t\rNODIR\\X.BAT\t\r");
    r = run_setup();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_TRUE(r.shows(19, 55, "<--UNABLE TO ", 0x1E));
    EXPECT_TRUE(r.shows(20, 58, "WRITE FILE ", 0x1E));
    EXPECT_EQ(r.cursor_row, 19);
}

}  // namespace
