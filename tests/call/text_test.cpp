// Reading the lines of DOS text files, and the values in them.
#include <string>
#include <vector>

#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "tests/support/test_machine.h"

namespace {

class TextTest : public test::MachineTest {
protected:
    // Memory files are switched on after the base set-up and before a test writes its first file.
    void SetUp() override {
        MachineTest::SetUp();
        use_memory_files();
        call_reset();
    }
    // drop_read_line takes no arguments: it reads call_setup.file and names current_file_name in
    // its error message, so both are set here.
    void open(const std::string& name, std::string_view bytes) {
        write_file(name, bytes);
        call_setup.current_file_name = name;
        call_setup.file = pc::File::open(name, pc::OpenMode::read_text);
        ASSERT_TRUE(call_setup.file);
    }
};

// CR LF and a bare LF both end a line, and an empty line is returned as such. Ctrl-Z (1Ah) ends
// the text, so "hidden" is not delivered.
TEST_F(TextTest, DropReadLineTakesEveryLineEndAndStopsAtCtrlZ) {
    open("mixed.txt", "one\r\ntwo\nthree\r\n\r\nfive\x1Ahidden\r\n");
    for (const char* want : {"one", "two", "three", "", "five"}) EXPECT_EQ(drop_read_line(), want);
    // The child carries on from the position the parent has reached, so its first read is the one
    // past the end.
    const test::ChildResult r = test::run_in_child([] { drop_read_line(); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "\xFE Error reading file: mixed.txt!\n\a\a");
}

TEST_F(TextTest, DropReadLineReturnsALastLineWithoutLineEndThenFails) {
    open("C_DROP.TXT", "first\r\nlast");
    EXPECT_EQ(drop_read_line(), "first");
    EXPECT_EQ(drop_read_line(), "last");
    const test::ChildResult r = test::run_in_child([] { drop_read_line(); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "\xFE Error reading file: C_DROP.TXT!\n\a\a");
}

// Of the 300 characters 255 are kept and the other 45 are skipped up to the line end; otherwise
// they would come back as the second line. A line of exactly 255 loses nothing.
TEST_F(TextTest, AnOverLongLineKeeps255CharactersAndDoesNotShiftTheNextLines) {
    const std::string line255(255, 'x');
    open("long.txt", std::string(300, 'y') + "\r\n" + line255 + "\r\nnext\r\n");
    EXPECT_EQ(drop_read_line(), std::string(255, 'y'));
    EXPECT_EQ(drop_read_line(), line255);
    EXPECT_EQ(drop_read_line(), "next");
}

TEST_F(TextTest, ReadTextLineCutsToTheBufferAndEmptiesItAtTheEnd) {
    write_file("f.txt", "abcdefgh\r\nxy");
    pc::File f = pc::File::open("f.txt", pc::OpenMode::read_text);
    // Room for four characters and the NUL, so "abcdefgh" becomes "abcd" and "efgh" is dropped.
    char buffer[5];
    EXPECT_TRUE(read_text_line(f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_TRUE(read_text_line(f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "xy");
    EXPECT_FALSE(read_text_line(f, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

// A sign counts only directly before a digit, so "- 5" is 0. Wrapping is modulo 2^32: 4294967297
// is 2^32 + 1 and gives 1.
TEST(DecimalValue, ReadsAsAtolDoes) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0}, {"abc", 0}, {"42", 42}, {"  42x", 42}, {"\t-17", -17}, {"+5", 5}, {"- 5", 0},
        {"2400 BAUD,N,8,1", 2400}, {"007", 7}, {"2147483647", 2147483647},
        // Beyond 32 bits the value wraps as in a 32-bit long.
        {"2147483648", INT32_MIN}, {"4294967297", 1}, {"-4294967295", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(decimal_value(c.text), c.value) << '"' << c.text << '"';
}

// Values from 32768 up to 65535 come out less 65536: 40000 - 65536 = -25536.
TEST(DecimalValue, Low16KeepsTheLowBitsSigned) {
    EXPECT_EQ(low16(10), 10);
    EXPECT_EQ(low16(-3), -3);
    EXPECT_EQ(low16(32768), -32768);
    EXPECT_EQ(low16(40000), -25536);
    EXPECT_EQ(low16(65546), 10);
}

// Byte 84h is a letter in DOS code pages but must stay as it is. Both the string and the char
// array forms are covered.
TEST(Text, UpperCaseChangesOnlyAsciiLetters) {
    std::string s = "c:\\bbs\\node1\x84z";
    upper_case(s);
    EXPECT_EQ(s, "C:\\BBS\\NODE1\x84Z");
    char field[] = "door.sys";
    upper_case(field);
    EXPECT_STREQ(field, "DOOR.SYS");
}

// Six bytes hold five characters and the NUL.
TEST(Text, SetTextCutsToTheField) {
    char field[6];
    set_text(field, "abcdefgh");
    EXPECT_STREQ(field, "abcde");
    set_text(field, "");
    EXPECT_STREQ(field, "");
}

}  // namespace
