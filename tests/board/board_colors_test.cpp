// The board colours from COLORS.DAT, and the random ones in their place.
#include <set>
#include <string>

#include "door/board/board.h"
#include "pc/crt.h"
#include "tests/support/test_machine.h"

namespace {

class BoardColorsTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        use_memory_files();
        color_scheme = ColorScheme{1, 1, 1, 1, 1};
    }
    static std::array<int16_t, 5> colors() {
        const ColorScheme& c = color_scheme;
        return {c.title_color, c.message_color, c.line_color, c.prompt_color, c.data_color};
    }
    // The colours the generator gives for the run-time's time-of-day seed,
    // in table order: what every colour the file leaves open becomes.
    static std::array<int16_t, 5> random_colors() {
        pc::crt_srand(static_cast<uint32_t>(pc::crt_time()));
        std::array<int16_t, 5> out{};
        for (auto& c : out) c = static_cast<int16_t>(pc::crt_rand() % 14 + 1);
        return out;
    }
};

TEST_F(BoardColorsTest, FiveGoodLinesGiveTheFiveColoursInTableOrder) {
    write_file("COLORS.DAT", "10\r\n11\r\n9\r\n13\r\n12\r\n");
    load_colors();
    EXPECT_EQ(colors(), (std::array<int16_t, 5>{10, 11, 9, 13, 12}));
}

TEST_F(BoardColorsTest, ColoursTheFileDoesNotGiveAreRandomTheOthersKept) {
    const std::array<int16_t, 5> r = random_colors();
    struct Case {
        const char* what;
        const char* file;
        std::array<int16_t, 5> expected;
    };
    const Case cases[] = {
        // The generator is drawn only for the colours that need it, in order.
        {"three lines, one 0", "10\r\n0\r\n9\r\n", {10, r[0], 9, r[1], r[2]}},
        {"16, negative, no digits, 65537", "16\r\n-3\r\nblue\r\n65537\r\n15\r\n", {r[0], r[1], r[2], r[3], 15}},
        {"atol: leading blanks, trailing text", "  7 light grey\r\n+8\r\n14x\r\n1\r\n2", {7, 8, 14, 1, 2}},
        {"lines after the fifth ignored", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", {1, 2, 3, 4, 5}},
        {"an empty file", "", r},
    };
    for (const Case& c : cases) {
        write_file("colors.dat", c.file);  // found whatever its letter case
        color_scheme = ColorScheme{};
        load_colors();
        EXPECT_EQ(colors(), c.expected) << c.what;
    }
}

TEST_F(BoardColorsTest, WithoutTheFileEveryCallDrawsItsOwnColoursOneToFourteen) {
    std::set<std::array<int16_t, 5>> schemes;
    std::set<int16_t> seen;
    for (int call = 0; call < 40; ++call) {
        const std::array<int16_t, 5> expected = random_colors();
        load_colors();
        const std::array<int16_t, 5> got = colors();
        ASSERT_EQ(got, expected) << "seeded from the time of day, drawn in table order";
        for (int16_t c : got) {
            ASSERT_GE(c, 1);
            ASSERT_LE(c, 14) << "white is never drawn";
            seen.insert(c);
        }
        schemes.insert(got);
        clock.advance_ms(1000);
    }
    EXPECT_GT(schemes.size(), 30u) << "a new second gives a new mix";
    EXPECT_EQ(seen.size(), 14u);
}

TEST_F(BoardColorsTest, TheSameSecondGivesTheSameColours) {
    load_colors();
    const std::array<int16_t, 5> first = colors();
    pc::crt_srand(99);  // whatever drew numbers in between
    load_colors();
    EXPECT_EQ(colors(), first);
}

struct DateCase {
    const char* stored;
    const char* numbers;
    const char* short_text;
    const char* full_text;
};

TEST(BoardDates, TheThreeStylesAsATableOfCases) {
    const DateCase cases[] = {
        {"02-05", "02-05", "Feb 5", "Febuary 5"},
        {"10-21", "10-21", "Oct 21", "October 21"},
        {"09-30", "09-30", "Sep 30", "September 30"},
        {"01-01", "01-01", "Jan 1", "January 1"},
        {"11-10", "11-10", "Nov 10", "November 10"},
        {"12-31", "12-31", "Dec 31", "December 31"},
        {"05-09", "05-09", "May 9", "May 9"},
        {"06-00", "06-00", "Jun 0", "June 0"},
        {"13-02", "13-02", "Mar 2", "March 2"},      // 3-9 whatever the first digit
        {"00-12", "00-12", "12", "12"},              // a lone 0: no month
        {"21-07", "21-07", "7", "7"},                // 1 after neither 0 nor 1: no month
        {"", "", "", ""},
        {"0", "0", "", ""},                           // no second month digit, no day
        {"03-", "03-", "Mar ", "March "},
        {"ab-cd", "ab-cd", "cd", "cd"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(board_date_text(c.stored, DATE_NUMBERS), c.numbers) << c.stored;
        EXPECT_EQ(board_date_text(c.stored, DATE_SHORT), c.short_text) << c.stored;
        EXPECT_EQ(board_date_text(c.stored, DATE_FULL), c.full_text) << c.stored;
    }
}

TEST(BoardDates, EveryMonthHasItsNames) {
    const char* const full[] = {"January ", "Febuary ", "March ",     "April ",   "May ",      "June ",
                                "July ",    "August ",  "September ", "October ", "November ", "December "};
    for (int m = 1; m <= 12; ++m) {
        char stored[6];
        std::snprintf(stored, sizeof stored, "%02d-15", m);
        EXPECT_EQ(board_date_text(stored, DATE_FULL), std::string(full[m - 1]) + "15");
        EXPECT_EQ(board_date_text(stored, DATE_SHORT), std::string(full[m - 1]).substr(0, 3) + " 15");
    }
}

}  // namespace
