// The delete dialogue: numbers on the board, the question, and the data
// file rewritten through MARQUEL2.TMP with the chosen slot blanked.
#include <filesystem>
#include <set>
#include <string>

#include "tests/board/board_fixture.h"

namespace {

using board_test::BoardRun;
using board_test::BoardTest;

// Exercises the delete dialogue on a board of seven slots and compares the rewritten data file
// byte for byte. A slot is five CRLF-ended lines: separator, name, date and two lines of text. The
// fixture writes a full board, board_load draws it, and delete_post then reads the typed answer
// inside run. Drawing must come before answering, because the number typed refers to the post last
// drawn; some tests change the file between those two steps.
std::string record(const std::string& name, const std::string& date, const std::string& l1, const std::string& l2,
                   const std::string& separator = "") {
    return separator + "\r\n" + name + "\r\n" + date + "\r\n" + l1 + "\r\n" + l2 + "\r\n";
}

// The default 0 matches no slot, since i runs from 1 to 7, so board_with() is the untouched board
// and board_with(1, 3) has two blanked slots. A blanked slot still has its date and all five line
// ends, so the slots after it stay where they were.
std::string board_with(int blank = 0, int blank2 = 0) {
    std::string text;
    for (int i = 1; i <= 7; ++i) {
        const std::string n = std::to_string(i);
        text += i == blank || i == blank2 ? record("", "01-0" + n, "", "") : record("P" + n, "01-0" + n, "a" + n, "b" + n);
    }
    return text;
}

class DeleteTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        remote_call();
        write_file("MARQUEL2.DAT", board_with());
    }
    // The dialogue over the board as the file holds it now.
    BoardRun remove(const std::string& answer) {
        // Reading the file again on each call lets a second remove in the same test work on the
        // result of the first.
        board_load();
        return answer_on_drawn_board(answer);
    }
    // The dialogue over the board last drawn, whatever the file holds now.
    BoardRun answer_on_drawn_board(const std::string& answer) {
        std::deque<int> keys;
        // The cast keeps a character above 0x7F from turning into a negative key code where char
        // is signed.
        for (const char c : answer) keys.push_back(static_cast<uint8_t>(c));
        // 13 is Enter, so an empty answer is a bare Enter.
        keys.push_back(13);
        return run(
            [] {
                delete_post();
                // Reaching this exit gives code 0, so the exit code tells a test that delete_post
                // returned.
                pc::dos_exit(0);
            },
            std::move(keys));
    }
};

TEST_F(DeleteTest, TheChosenPostLosesItsNameAndTextButKeepsItsDate) {
    const BoardRun r = remove("7");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("MARQUEL2.DAT"), board_with(7));
    EXPECT_FALSE(exists("MARQUEL2.TMP")) << "it became the data file";
}

TEST_F(DeleteTest, NumbersAtTheHeaderRowsAndTheQuestion) {
    const BoardRun r = remove("");
    std::string expected = "\x1b[0;1;37;44m";
    // Each post takes three screen rows: number 1 goes to row 1, number 2 to row 4 and number 7 to
    // row 19.
    for (int n = 1; n <= 7; ++n) expected += "\x1b[" + std::to_string(3 * n - 2) + ";1H" + std::to_string(n);
    expected += "\x1b[0;1;31;44m\x1b[24;1HWhich message would you like to delete? (ENTER FOR NONE): ";
    // Only the beginning is compared, because more output may follow the question.
    EXPECT_EQ(r.sent.substr(0, expected.size()), expected);
    // Calling back() on an empty list is undefined, so the test must stop here if the dialogue
    // never waited for a key.
    ASSERT_FALSE(r.waits.empty());
    const board_test::Screen& s = r.waits.back().screen;
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(s.row(3 * n - 2)[0], '0' + n);
        // 0x1F is bright white on blue, the same colour as the sequence 0;1;37;44 sent to the
        // caller.
        EXPECT_EQ(s.attr(3 * n - 2, 1), 0x1F);
    }
    // The first 40 characters are the question up to the blank before its parenthesis.
    EXPECT_EQ(s.row(23).substr(0, 40), "Which message would you like to delete? ") << "row 24 is clamped to the window";
}

TEST_F(DeleteTest, AnswersThatChangeNothing) {
    // These are a bare Enter, numbers on either side of the range 1 to 7, and a word without
    // digits, which reads as 0.
    for (const char* answer : {"", "0", "8", "x", "-1", "99"}) {
        SCOPED_TRACE(answer);
        const BoardRun r = remove(answer);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_file("MARQUEL2.DAT"), board_with());
        EXPECT_TRUE(exists("MARQUEL2.TMP")) << "a cancelled dialogue leaves the empty file behind";
        EXPECT_EQ(read_file("MARQUEL2.TMP"), "");
    }
}

TEST_F(DeleteTest, TheSameSlotTwiceAndTheAnswerAsAtolReadsIt) {
    remove("1");
    // Blanking a slot that is already blank must leave the file as it was.
    remove("1");
    EXPECT_EQ(read_file("MARQUEL2.DAT"), board_with(1));
    // Number reading stops at the first character that is not a digit, so "3x" means 3.
    remove("3x");
    EXPECT_EQ(read_file("MARQUEL2.DAT"), board_with(1, 3));
}

TEST_F(DeleteTest, LinesAreCopiedAsTheyStandAndTheRestIsDropped) {
    std::string data = record("P1", "01-01", "a1", "b1", "text on a separator");
    for (int i = 2; i <= 7; ++i) data += record("P" + std::to_string(i), "d", "x", "y");
    // Seven slots of five lines make 35, so these two lines lie past the last slot and must be
    // missing from the rewritten file.
    write_file("MARQUEL2.DAT", data + "line 36\r\nline 37\r\n");
    remove("2");
    std::string expected = record("P1", "01-01", "a1", "b1", "text on a separator") + record("", "d", "", "");
    for (int i = 3; i <= 7; ++i) expected += record("P" + std::to_string(i), "d", "x", "y");
    EXPECT_EQ(read_file("MARQUEL2.DAT"), expected);
}

TEST_F(DeleteTest, TheTemporaryFileLiesBesideTheDataFile) {
    std::filesystem::create_directory(dir / "posts");
    write_file("posts/board.dat", board_with());
    // The configured name is a DOS path in capitals, while the file on disk has lower-case names
    // and a slash; both must lead to the same file.
    set_text(door_config.data_file, "POSTS\\BOARD.DAT");
    remove("4");
    EXPECT_EQ(read_file("posts/board.dat"), board_with(4));
    // The deletion above turned the temporary file into the data file, so a cancelled dialogue is
    // needed to leave one behind and show its directory.
    remove("");
    EXPECT_TRUE(exists("posts/MARQUEL2.TMP"));
    EXPECT_FALSE(exists("MARQUEL2.TMP"));
}

TEST_F(DeleteTest, WithoutTheDeleteLevelOrADataFileNothingHappens) {
    door_config.may_delete = false;
    // No keys are queued: the dialogue has to return before it would wait for one.
    BoardRun r = run([] { delete_post(); pc::dos_exit(0); }, {});
    EXPECT_EQ(r.exit_code, 0) << "no question asked";
    EXPECT_EQ(r.sent, "");
    // With the level restored, the missing data file is the one remaining reason to do nothing.
    door_config.may_delete = true;
    std::filesystem::remove(dir / "MARQUEL2.DAT");
    r = run([] { delete_post(); pc::dos_exit(0); }, {});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.sent, "");
    EXPECT_FALSE(exists("MARQUEL2.TMP"));
}

// Another door rewrites the file between the drawing of the board and the
// caller's answer: the post the caller saw under that number is blanked
// where it is now, or nothing when it is gone.
TEST_F(DeleteTest, TheAnswerBlanksThePostTheCallerSawWhereverItIsNow) {
    // Gives the same bytes as a slot of board_with, so posts in `drawn` and `now` match exactly.
    auto post = [](int i) {
        const std::string n = std::to_string(i);
        return record("P" + n, "01-0" + n, "a" + n, "b" + n);
    };
    auto blank = [](int i) { return record("", "01-0" + std::to_string(i), "", ""); };
    auto other = [](int i) { return record("Q" + std::to_string(i), "02-0" + std::to_string(i), "q", "q"); };
    // Two identical slots cannot be told apart by content, so their place has to decide. Drawn in
    // slots 2 and 5, they lie in 1 and 4 after one save; answer 5 must blank slot 4 and leave slot
    // 1 alone.
    const std::string twin = record("Twin", "03-03", "same words", "");
    // The file holds more of this post than the board keeps in memory, so comparing the full lines
    // with the drawn post would miss it.
    const std::string long_name = record("ABCDEFGHIJKLMNOPQRSTUVWXY", "01-07", std::string(90, 'L'), "b7");
    const struct {
        // `drawn` is the file when the board is loaded, `now` the file when the answer arrives,
        // and `answer` a number on the drawn board. In the first row the caller picks 7, P7 has
        // moved up to slot 6, and slot 6 is blanked while the new post in slot 7 stays.
        const char* what;
        std::string drawn, now;
        const char* answer;
        std::string expected;
    } cases[] = {
        {"one post saved since", board_with(), post(2) + post(3) + post(4) + post(5) + post(6) + post(7) + other(1), "7",
         post(2) + post(3) + post(4) + post(5) + post(6) + blank(7) + other(1)},
        {"two posts saved since", board_with(), post(3) + post(4) + post(5) + post(6) + post(7) + other(1) + other(2),
         "3", blank(3) + post(4) + post(5) + post(6) + post(7) + other(1) + other(2)},
        {"pushed off the board", board_with(),
         other(1) + other(2) + other(3) + other(4) + other(5) + other(6) + other(7), "1",
         other(1) + other(2) + other(3) + other(4) + other(5) + other(6) + other(7)},
        {"blanked by the other door, then a post saved",
         board_with(), post(2) + post(3) + blank(4) + post(5) + post(6) + post(7) + other(1), "4",
         post(2) + post(3) + blank(4) + post(5) + post(6) + post(7) + other(1)},
        {"the same post twice on the board", post(1) + twin + post(3) + post(4) + twin + post(6) + post(7),
         twin + post(3) + post(4) + twin + post(6) + post(7) + other(1), "5",
         twin + post(3) + post(4) + record("", "03-03", "", "") + post(6) + post(7) + other(1)},
        {"fields longer than the board keeps", post(1) + post(2) + post(3) + post(4) + post(5) + post(6) + long_name,
         post(1) + post(2) + post(3) + post(4) + post(5) + post(6) + long_name, "7",
         post(1) + post(2) + post(3) + post(4) + post(5) + post(6) + blank(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("MARQUEL2.DAT", c.drawn);
        board_load();
        write_file("MARQUEL2.DAT", c.now);
        // Using remove here would load the board again and lose the difference between the two
        // files.
        const BoardRun r = answer_on_drawn_board(c.answer);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(read_file("MARQUEL2.DAT"), c.expected);
    }
}

// Nodes that share one board through symbolic links: the file the link
// names is rewritten, the link stays, and the temporary file and the lock
// lie beside the shared file.
TEST_F(DeleteTest, ThroughASymbolicLinkTheFileItNamesIsRewritten) {
    write_file("shared/board.dat", board_with());
    std::filesystem::create_directory(dir / "node1");
    std::filesystem::create_symlink("../shared/board.dat", dir / "node1" / "MARQUEL2.DAT");
    set_text(door_config.data_file, "NODE1\\MARQUEL2.DAT");
    // Cancelling first leaves the temporary file in place, which shows the directory it is made in
    // before a real deletion renames it.
    remove("");
    EXPECT_TRUE(exists("shared/MARQUEL2.TMP"));
    remove("2");
    // Renaming onto the link's own path would have replaced the link with a plain file and cut
    // this node off from the shared board.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "node1" / "MARQUEL2.DAT"));
    EXPECT_EQ(read_file("shared/board.dat"), board_with(2));
    EXPECT_FALSE(exists("shared/MARQUEL2.TMP")) << "it became the shared file";
    EXPECT_TRUE(exists("shared/board.dat.LCK"));
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "node1")) names.insert(e.path().filename());
    // The link alone remains in the node's directory, so neither the temporary file nor the lock
    // was made beside it.
    EXPECT_EQ(names, std::set<std::string>{"MARQUEL2.DAT"});
}

TEST_F(DeleteTest, ADeletedSlotMovesUpAndDropsOffTheTop) {
    remove("7");
    for (int i = 1; i <= 7; ++i) {
        ASSERT_TRUE(board_save_with("N" + std::to_string(i), "02-0" + std::to_string(i), "x", "y"));
        const std::string data = read_file("MARQUEL2.DAT");
        // The pattern is the whole blanked slot: empty separator, empty name, the date, two empty
        // text lines.
        const bool blank_still_there = data.find("\r\n\r\n01-07\r\n\r\n\r\n") != std::string::npos;
        // Each save moves the blank up one slot: after 6 posts it is in slot 1, and the seventh
        // pushes it off.
        EXPECT_EQ(blank_still_there, i < 7) << "after " << i << " posts";
    }
}

}  // namespace
