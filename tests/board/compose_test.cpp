// The new-post dialogue: word wrap, editing keys, the bad-word test, the
// alias question, the preview and the save question.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/board/board_fixture.h"

namespace {

using board_test::BoardRun;
using board_test::BoardTest;

// A record is five lines, the first of them blank: record("P2", "01-02", "a", "b") takes 19 bytes.
std::string record(const std::string& name, const std::string& date, const std::string& l1, const std::string& l2) {
    return "\r\n" + name + "\r\n" + date + "\r\n" + l1 + "\r\n" + l2 + "\r\n";
}

// A full board of seven posts P1 (oldest) to P7.
std::string full_board() {
    std::string text;
    // Dates run along with the names, from 01-01 for P1 to 01-07 for P7. With the board full,
    // saving a new post drops P1.
    for (int i = 1; i <= 7; ++i) text += record("P" + std::to_string(i), "01-0" + std::to_string(i), "a", "b");
    return text;
}

std::deque<int> keys_of(const std::string& text) {
    std::deque<int> keys;
    // The detour through uint8_t keeps characters above 127 from becoming negative key codes.
    for (const char c : text) keys.push_back(static_cast<uint8_t>(c));
    return keys;
}

// Lets the tests write a key sequence in the order it is typed. The left side is taken by value,
// so a shared sequence such as enter is not changed.
std::deque<int> operator+(std::deque<int> a, const std::deque<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ComposeTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        remote_call();
        set_text(call_context.alias, "JD");
        // The date that a saved post must carry as "03-09".
        clock.set({2026, 3, 9, 10, 0, 0, 0});
        write_file("MARQUEL2.DAT", full_board());
    }
    // Runs the dialogue with these keys, then ends.
    BoardRun compose(std::deque<int> keys) {
        // compose_post() is followed by an exit with 0, so that exit code tells that the dialogue
        // came back by itself instead of waiting for another key.
        return run(
            [] {
                compose_post();
                pc::dos_exit(0);
            },
            std::move(keys));
    }
    // The newest record of the data file (its last five lines, no line ends).
    std::vector<std::string> newest() {
        // Splits the file at its line ends and counts on each line having one, as record() writes
        // them.
        const std::string data = read_file("MARQUEL2.DAT");
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < data.size()) {
            const std::size_t end = data.find("\r\n", at);
            lines.push_back(data.substr(at, end - at));
            at = end + 2;
        }
        // The blank line that opens the record is left out: index 0 is the name, 1 the date, 2 and
        // 3 the two lines of text.
        return {lines.end() - 4, lines.end()};
    }
};

const std::deque<int> enter = {13};

TEST_F(ComposeTest, TwoLinesSavedUnderTheNameWithTodaysDate) {
    const BoardRun r = compose(keys_of("Hello ^Cthere") + enter + keys_of("line two") + enter + keys_of("y"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(newest(), (std::vector<std::string>{"JOHN DOE", "03-09", "Hello ^Cthere", "line two"}));
    const std::string data = read_file("MARQUEL2.DAT");
    EXPECT_EQ(data.substr(0, record("P2", "01-02", "a", "b").size()), record("P2", "01-02", "a", "b"))
        << "the oldest post is gone";
    EXPECT_NE(r.sent.find("This would look like:"), std::string::npos);
    EXPECT_NE(r.sent.find("Hello \x1b[0;1;31;40mthere\n\r"), std::string::npos) << "the preview shows the colours";
}

TEST_F(ComposeTest, WordWrapCarriesTheUnfinishedWord) {
    // 70 characters, a blank, then a word that does not fit.
    const std::string first = std::string(70, 'a') + " bcd";
    const BoardRun r = compose(keys_of(first) + keys_of("h") + enter + keys_of("y"));
    EXPECT_EQ(newest()[2], std::string(70, 'a'));
    EXPECT_EQ(newest()[3], "bcdh") << "positions 71-73 carried, then typing goes on";
    // Four times back, blank, back: three for "bcd" and one for the blank before it, which is
    // saved in neither line.
    const std::string erase4 = "\b \b\b \b\b \b\b \b";
    EXPECT_NE(r.sent.find(std::string(70, 'a') + " bcd" + erase4 + "\n\r"), std::string::npos)
        << "the carried word and its blank are erased on screen";
    EXPECT_NE(r.sent.find(" 2: \x1b[0;1;36;40mbcd"), std::string::npos) << "line 2 starts with the carried word";
}

TEST_F(ComposeTest, AFullLineWithoutABlankStaysWhole) {
    const std::string first(74, 'x');
    compose(keys_of(first) + keys_of("yz") + enter + keys_of("y"));
    EXPECT_EQ(newest()[2], first);
    EXPECT_EQ(newest()[3], "yz");
}

TEST_F(ComposeTest, BackspaceInBothLinesAndIntoTheCarriedText) {
    const std::string first = std::string(70, 'a') + " bcd";
    const BoardRun r = compose(std::deque<int>{8} + keys_of("q") + std::deque<int>{8} + keys_of(first) +
                               std::deque<int>{8, 8, 8, 8} + keys_of("Z") + enter + keys_of("y"));
    EXPECT_EQ(newest()[2], std::string(70, 'a'));
    EXPECT_EQ(newest()[3], "Z") << "backspace erases into the carried word and past it is ignored";
}

TEST_F(ComposeTest, AnExtendedKeyTypesItsLowByteAndControlKeysAreIgnored) {
    // 328 is 256 + 72, and 72 is the letter H. The codes 1 and 27 leave no trace, so the line
    // reads "Hi".
    compose(std::deque<int>{328, 1, 27} + keys_of("i") + enter + enter + keys_of("y"));
    EXPECT_EQ(newest()[2], "Hi");
}

TEST_F(ComposeTest, NothingTypedSavesNothingAndShowsNoPreview) {
    // No key is left for a save question; if one were asked, the run would end waiting and not
    // with exit code 0.
    const BoardRun r = compose(enter + enter);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("MARQUEL2.DAT"), full_board());
    EXPECT_EQ(r.sent.find("This would look like:"), std::string::npos);
}

TEST_F(ComposeTest, OnlyLineTwoIsSavedWithAnEmptyFirstLine) {
    compose(enter + keys_of("second") + enter + keys_of("Y"));
    EXPECT_EQ(newest()[2], "");
    EXPECT_EQ(newest()[3], "second");
}

TEST_F(ComposeTest, TheSaveQuestion) {
    // Just n and N refuse. Enter, a blank, another letter and an extended key take the default,
    // which is to save.
    for (const int key : {int{'n'}, int{'N'}}) {
        write_file("MARQUEL2.DAT", full_board());
        compose(keys_of("x") + enter + enter + std::deque<int>{key});
        EXPECT_EQ(read_file("MARQUEL2.DAT"), full_board()) << static_cast<char>(key);
    }
    for (const int key : {13, int{' '}, int{'q'}, 328}) {
        // Each round starts from the full board again, since the one before has saved a post.
        write_file("MARQUEL2.DAT", full_board());
        compose(keys_of("x") + enter + enter + std::deque<int>{key});
        EXPECT_EQ(newest()[2], "x") << "key " << key << " saves";
    }
}

// A save that fails is told on one line, in the door's colours, and the
// dialogue waits for a key before the board (unchanged) comes back.
TEST_F(ComposeTest, ASaveThatFailsIsToldOnOneLineAndTheBoardStaysAsItWas) {
    const struct {
        const char* what;
        const char* data_file;
        bool size_limit;
    } cases[] = {
        {"no room for the new file, as on a full disk", "MARQUEL2.DAT", true},
        {"the data file's directory gone", "GONE\\MARQUEL2.DAT", false},
    };
    const std::string message = "Message NOT Saved!  The board file could not be written.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("MARQUEL2.DAT", full_board());
        set_text(door_config.data_file, c.data_file);
        const bool limit = c.size_limit;
        const auto typed = keys_of("lost words") + enter + enter + keys_of("y");
        // The same keys are run twice. Without a last key the run must end waiting, with one it
        // must end normally; together they show that exactly one key is asked for.
        for (const bool key_after : {false, true}) {
            keyboard.keys = key_after ? typed + keys_of("k") : typed;
            const BoardRun r = run(
                [limit] {
                    if (limit) {
                        // By default, writing past the size limit kills the process with this
                        // signal. Ignored, it makes the write fail with an error, as a full disk
                        // would.
                        std::signal(SIGXFSZ, SIG_IGN);
                        // The seven old records alone take 7 * 19 = 133 bytes, so the new board
                        // cannot fit into 64 and the write breaks off part-way.
                        const rlimit bytes{64, 64};
                        ::setrlimit(RLIMIT_FSIZE, &bytes);
                    }
                    compose_post();
                    pc::dos_exit(0);
                },
                keyboard.keys);
            EXPECT_EQ(r.exit_code, key_after ? 0 : board_test::still_waiting) << "it waits for one key";
            EXPECT_NE(r.sent.find("(Y/n)\x1b[0;1;31;40m\n\r\n\r" + message + "\x1b[0;1;37;40m  Hit a key..."),
                      std::string::npos)
                << r.sent;
            ASSERT_FALSE(r.waits.empty());
            // The last wait is the one for the key after the message. The screen as it stood then
            // is what the sysop sees.
            const board_test::Screen& s = r.waits.back().screen;
            int rows = 0;
            for (int row = 1; row <= 23; ++row) {
                // The message and the prompt are 56 + 14 = 70 characters and fit one row of 80.
                // rfind() with position 0 tests for a row that starts with them.
                if (s.row(row).rfind(message + "  Hit a key...", 0) == 0) ++rows;
            }
            EXPECT_EQ(rows, 1) << "the sysop's screen shows the one line";
            EXPECT_EQ(read_file("MARQUEL2.DAT"), full_board());
            std::set<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(dir)) {
                // The lock file may stay behind. Anything else besides the data file would be a
                // remnant of the failed save.
                if (e.path().filename() != "MARQUEL2.DAT.LCK") names.insert(e.path().filename());
            }
            EXPECT_EQ(names, std::set<std::string>{"MARQUEL2.DAT"}) << "nothing of the new board is left";
        }
    }
}

TEST_F(ComposeTest, TheAliasQuestion) {
    door_config.alias_allowed = true;
    struct Case {
        int answer;
        const char* alias;
        const char* name;
    };
    // Enter counts as yes, like y. With an empty alias even a yes gives the user name, so a post
    // is not saved without a name.
    const Case cases[] = {{13, "JD", "JD"}, {'y', "JD", "JD"}, {'n', "JD", "JOHN DOE"}, {'N', "JD", "JOHN DOE"},
                          {13, "", "JOHN DOE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        set_text(call_context.alias, c.alias);
        const BoardRun r = compose(std::deque<int>{c.answer} + keys_of("x") + enter + enter + keys_of("y"));
        EXPECT_NE(r.sent.find("\n\rWould you like to use your alias? (Y/n)"), std::string::npos);
        EXPECT_EQ(newest()[0], c.name);
    }
    // With aliases switched off the keys hold no answer: if the question still came, it would
    // swallow the x and the post would be lost.
    door_config.alias_allowed = false;
    const BoardRun r = compose(keys_of("x") + enter + enter + keys_of("y"));
    EXPECT_EQ(r.sent.find("alias"), std::string::npos) << "no question without alias support";
    EXPECT_EQ(newest()[0], "JOHN DOE");
}

TEST_F(ComposeTest, TheHelpScreenAsDrawn) {
    const BoardRun r = compose(enter + enter);
    ASSERT_FALSE(r.waits.empty());
    const board_test::Screen& s = r.waits.front().screen;
    EXPECT_EQ(s.row(2).substr(26, 25), "Help on Using Color Codes");
    EXPECT_EQ(s.row(3), std::string(26, ' ') + std::string(25, '\xC4') + std::string(29, ' '));
    // attr() counts columns from 1 and substr() from 0: column 27 here is index 26 above, the
    // first character of the rule.
    EXPECT_EQ(s.attr(3, 27), 12);
    EXPECT_EQ(s.row(7).substr(0, 48), "     Here are the codes: ^1 ^2 ^3 ^4 ^5 ^6 ^7 ^8");
    // Each code takes three columns, its two characters and a blank. Code 1 stands at column 26
    // and code 15 at 26 + 14 * 3 = 68, each drawn in the colour it selects.
    for (int code = 1; code <= 15; ++code) EXPECT_EQ(s.attr(7, 26 + (code - 1) * 3), code) << code;
    EXPECT_EQ(s.row(10).substr(0, 55), "                        Marquel is my FAVORITE program!");
    EXPECT_EQ(s.attr(10, 39), 12);
    EXPECT_EQ(s.row(12).substr(24, 31), "Good luck with the COLOR codes!");
    // Column 44 is the C of COLOR; its five letters take the colours 10 to 14.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.attr(12, 44 + i), 10 + i);
    // The frame is 1 + 72 + 1 = 74 columns wide, the length of a full line, and starts at column
    // 5, right after the four characters of the label " 1: " below it.
    EXPECT_EQ(s.row(14), "    \xDA" + std::string(72, '\xC4') + "\xBF  ");
    EXPECT_EQ(s.attr(14, 5), 9) << "the frame in the line colour";
    EXPECT_EQ(s.row(15).substr(0, 4), " 1: ");
    EXPECT_EQ(s.attr(15, 2), 13) << "the label in the prompt colour";
}

class BadWordsTest : public ComposeTest {};

TEST_F(BadWordsTest, ASubstringInAnyCaseRefusesThePostAndIsLogged) {
    write_file("BADWORDS.DAT", "heck\r\ndarn\r\nshoot");
    // "Darned" contains the entry "darn": the test looks for parts of words and ignores case, and
    // the log shows the entry in capitals. The final k answers "Hit a key to continue...".
    const BoardRun r = compose(keys_of("That was Darned good") + enter + enter + keys_of("k"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("MARQUEL2.DAT"), full_board());
    EXPECT_EQ(read_file("BADWORDS.ERR"), "JOHN DOE used the word of: DARN\r\n");
    EXPECT_NE(r.sent.find("\x1b[0;1;31;40m\n\r\n\rYour message has a word listed in the BADWORDS.DAT!!!"
                          "\n\rMessage NOT Saved!  Your name added to BADWORDS.ERR!!"),
              std::string::npos);
    EXPECT_NE(r.sent.find("\n\r\n\rHit a key to continue..."), std::string::npos);
    EXPECT_EQ(r.sent.find("This would look like:"), std::string::npos);
}

TEST_F(BadWordsTest, TheCases) {
    struct Case {
        const char* name;
        std::string words;
        std::string line1, line2;
        bool refused;
    };
    // An empty entry is part of any text, so a blank line in the list refuses even a harmless
    // post. An empty file has no entries at all and refuses nothing.
    const Case cases[] = {
        {"last entry without a line end", "heck\r\nshoot", "oh SHOOT", "", true},
        {"found in line 2", "heck\r\n", "fine", "what the heck", true},
        {"no entry found", "heck\r\n", "fine", "fine too", false},
        {"an empty entry refuses everything", "heck\r\n\r\nshoot\r\n", "harmless", "", true},
        {"an empty file refuses nothing", "", "harmless", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("MARQUEL2.DAT", full_board());
        write_file("BADWORDS.DAT", c.words);
        // Removed for each case, so that a log found afterwards was written by this one.
        std::filesystem::remove(dir / "BADWORDS.ERR");
        // The last y serves both outcomes: it answers the save question, or it is the key that the
        // refusal waits for.
        compose(keys_of(c.line1) + enter + keys_of(c.line2) + enter + keys_of("y"));
        EXPECT_EQ(read_file("MARQUEL2.DAT") == full_board(), c.refused);
        EXPECT_EQ(exists("BADWORDS.ERR"), c.refused);
    }
}

TEST_F(BadWordsTest, AnUnwritableLogStillRefuses) {
    write_file("BADWORDS.DAT", "darn\r\n");
    std::filesystem::create_directory(dir / "BADWORDS.ERR");  // cannot be opened as a file
    const BoardRun r = compose(keys_of("darn") + enter + enter + keys_of("k"));
    // The failed write to the log does not stop the dialogue: it still shows the refusal, takes
    // its key and returns.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("MARQUEL2.DAT"), full_board());
    EXPECT_NE(r.sent.find("Message NOT Saved!"), std::string::npos);
}

TEST_F(BadWordsTest, TheLogNamesTheUserNameNeverTheAlias) {
    door_config.alias_allowed = true;
    write_file("BADWORDS.DAT", "darn\r\n");
    // An older entry, to show that the log is added to and not written anew.
    write_file("BADWORDS.ERR", "OLD used the word of: X\r\n");
    // The first y accepts the alias JD for the post, and the log must name JOHN DOE all the same.
    compose(keys_of("y") + keys_of("darn") + enter + enter + keys_of("k"));
    EXPECT_EQ(read_file("BADWORDS.ERR"), "OLD used the word of: X\r\nJOHN DOE used the word of: DARN\r\n");
}

}  // namespace
