// The board screen: post headers, dates, the closing row, the prompt by
// permission and the keys at the prompt.
#include <string>

#include "tests/board/board_fixture.h"

namespace {

using board_test::BoardRun;
using board_test::BoardTest;
using board_test::on_black;
using board_test::rules;
using board_test::Screen;
using board_test::screen_now;

// The data file for `posts`, oldest first; missing ones are empty slots.
std::string data_file(const std::vector<std::array<std::string, 4>>& posts) {
    std::string text;
    for (int i = 0; i < post_count; ++i) {
        text += "\r\n";
        for (int k = 0; k < 4; ++k) text += (i < static_cast<int>(posts.size()) ? posts[i][k] : "") + "\r\n";
    }
    return text;
}

std::string header(const std::string& name, const std::string& date) {
    return rules(6) + " From: " + name + " " + rules(38 - static_cast<int>(name.size())) + " Date: " + date + " " +
           rules(18 - static_cast<int>(date.size())) + "  ";
}

const std::string full_prompt = "Do You Want to Add a New Message (y/N/d <To Delete Data File>)? ";
const std::string write_prompt = "Do You Want to Add a New Message (y/N)? ";
const std::string key_prompt = "Press a Key to Continue...";

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// --- colour codes ---------------------------------------------------------

class ColorCodesTest : public BoardTest {};

TEST_F(ColorCodesTest, WhatALinePrintsAsATableOfCases) {
    remote_call();
    const std::string fg1 = "\x1b[0;34;40m", fg10 = "\x1b[0;1;32;40m", fg12 = "\x1b[0;1;31;40m",
                      fg15 = "\x1b[0;1;37;40m";
    struct Case {
        const char* text;
        std::string sent;
    };
    const Case cases[] = {
        {"^FWhite ^CRed", fg15 + "White " + fg12 + "Red\n\r"},
        {"|a", fg10 + "\n\r"},
        {"^a", fg10 + "\n\r"},
        {"^A", fg10 + "\n\r"},
        {"ends in a caret^", "ends in a caret\n\r"},
        {"", "\n\r"},
        {"^^1 two carets", "^1" + fg1 + " two carets\n\r"},
        {"|^1", "^1" + fg1 + "\n\r"},
        {"^Go ^z", "Go z\n\r"},
        {"^0zero", "0zero\n\r"},  // no code for black
        {"^ blank", " blank\n\r"},
        {"line\nfeed", "line\n\r"},
        {"carriage\rreturn", "carriage\n\r"},
        {"50% done %s", "50% done %s\n\r"},
    };
    for (const Case& c : cases) {
        print_coded(c.text);
        EXPECT_EQ(line.take_sent(), c.sent) << c.text;
    }
}

TEST_F(ColorCodesTest, AtMost256CharactersAndNoLineEndWhenTheTextRunsOn) {
    remote_call();
    const std::string text(300, 'x');
    print_coded(text.c_str());
    EXPECT_EQ(line.take_sent(), std::string(256, 'x'));
    // Exactly 255 characters and the NUL: the line end follows.
    const std::string longest(255, 'y');
    print_coded(longest.c_str());
    EXPECT_EQ(line.take_sent(), longest + "\n\r");
}

TEST_F(ColorCodesTest, TheColourStaysForTheNextLineAndCodesWorkWithoutAnsi) {
    remote_call();
    term_set_color(7, 0);
    print_coded("^Cred, then");
    print_coded("still red ^9blue");
    EXPECT_EQ(screen_now().attr(2, 1), on_black(12)) << "line 2 starts in the colour line 1 ended with";
    EXPECT_EQ(screen_now().attr(2, 11), on_black(9));
    line.take_sent();
    call_context.ansi_enabled = 0;
    print_coded("^FWhite");
    EXPECT_EQ(line.take_sent(), "White\n\r") << "the code is dropped, no colour is sent";
}

TEST_F(ColorCodesTest, RepeatPrintsTheCharacterCountTimes) {
    remote_call();
    print_repeat('\xCD', 6);
    EXPECT_EQ(line.take_sent(), rules(6));
    print_repeat('\xCD', 0);
    print_repeat('=', -4);
    EXPECT_EQ(line.take_sent(), "");
}

// --- the board --------------------------------------------------------------

class BoardScreenTest : public BoardTest {
protected:
    BoardRun show(std::deque<int> keys) {
        return run([] { board_show(); }, std::move(keys));
    }
};

TEST_F(BoardScreenTest, SevenPostsTheClosingRowAndThePromptWithTheirColours) {
    remote_call();
    door_config.date_style = DATE_FULL;
    const std::string long_name(19, 'L');
    write_file("MARQUEL2.DAT", data_file({{"", "", "", ""},
                                          {"Mary", "02-05", "^Ered", "plain"},
                                          {long_name, "09-30", "x", "y"},
                                          {"Bob", "10-21", "one", "two"},
                                          {"Ann", "12-31", "a", "b"},
                                          {"Sue", "01-01", "c", "d"},
                                          {"Tom", "", "e", "f"}}));
    const BoardRun r = show({'N'});
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.waits.size(), 1u);
    const Screen& s = r.waits[0].screen;
    EXPECT_EQ(s.row(1), header("", ""));
    EXPECT_EQ(s.row(2), padded(""));
    EXPECT_EQ(s.row(4), header("Mary", "Febuary 5"));
    EXPECT_EQ(s.row(7), header(long_name, "September 30"));
    EXPECT_EQ(s.row(10), header("Bob", "October 21"));
    EXPECT_EQ(s.row(13), header("Ann", "December 31"));
    EXPECT_EQ(s.row(16), header("Sue", "January 1"));
    EXPECT_EQ(s.row(19), header("Tom", ""));
    EXPECT_EQ(s.row(20), padded("e"));
    EXPECT_EQ(s.row(21), padded("f"));
    EXPECT_EQ(s.row(22), rules(26) + " Marquel/2 Version 1.1 " + rules(29) + "  ");
    EXPECT_EQ(s.row(23), padded(full_prompt));
    EXPECT_EQ(s.cursor_row, 23);
    EXPECT_EQ(s.cursor_column, static_cast<int>(full_prompt.size()) + 1);

    // Colours of one header, cell by cell: rules 9, labels 10, name and date 12.
    const std::string row7 = header(long_name, "September 30");
    for (int c = 1; c <= 78; ++c) {
        const bool label = (c >= 7 && c <= 13) || (c >= 53 && c <= 59);
        const bool data = (c >= 14 && c <= 33) || (c >= 60 && c <= 72);
        const int expected = label ? 10 : data ? 12 : 9;
        EXPECT_EQ(s.attr(7, c), on_black(expected)) << "column " << c << " '" << row7[static_cast<std::size_t>(c - 1)] << "'";
    }
    // Messages in 11; a code turns the rest yellow, line 2 goes on in it.
    EXPECT_EQ(s.attr(5, 1), on_black(14));
    EXPECT_EQ(s.attr(6, 1), on_black(14));
    EXPECT_EQ(s.attr(8, 1), on_black(11));
    // The closing row: rules 9 around the title in yellow.
    EXPECT_EQ(s.attr(22, 26), on_black(9));
    for (int c = 27; c <= 49; ++c) EXPECT_EQ(s.attr(22, c), on_black(14)) << c;
    EXPECT_EQ(s.attr(22, 50), on_black(9));
    EXPECT_EQ(s.attr(23, 1), on_black(13));

    // The caller got the same, as ANSI: the first header's bytes exactly.
    const std::string& sent = r.waits[0].sent;
    const std::string first = "\x1b[2J\x1b[0;1;34;40m" + rules(6) + "\x1b[0;1;32;40m From: \x1b[0;1;31;40m \x1b[0;1;34;40m" +
                              rules(38) + "\x1b[0;1;32;40m Date: \x1b[0;1;31;40m \x1b[0;1;34;40m" + rules(18) + "\n\r";
    EXPECT_EQ(sent.substr(0, first.size()), first);
    const std::string prompt = "\x1b[0;1;35;40m\n\r" + full_prompt;
    ASSERT_GE(sent.size(), prompt.size());
    EXPECT_EQ(sent.substr(sent.size() - prompt.size()), prompt);
}

TEST_F(BoardScreenTest, ShortAndNumberedDates) {
    write_file("MARQUEL2.DAT", data_file({{"Mary", "02-05", "", ""}, {"Bob", "10-21", "", ""}}));
    door_config.date_style = DATE_SHORT;
    BoardRun r = show({'N'});
    ASSERT_EQ(r.waits.size(), 1u);
    EXPECT_EQ(r.waits[0].screen.row(1), header("Mary", "Feb 5"));
    EXPECT_EQ(r.waits[0].screen.row(4), header("Bob", "Oct 21"));
    door_config.date_style = DATE_NUMBERS;
    r = show({'N'});
    ASSERT_EQ(r.waits.size(), 1u);
    EXPECT_EQ(r.waits[0].screen.row(1), header("Mary", "02-05"));
}

TEST_F(BoardScreenTest, AMissingDataFileIsCreatedAndShowsSevenEmptySlots) {
    const BoardRun r = show({'N'});
    ASSERT_EQ(r.waits.size(), 1u);
    for (int post = 0; post < post_count; ++post) {
        EXPECT_EQ(r.waits[0].screen.row(1 + 3 * post), header("", "")) << post;
    }
    EXPECT_EQ(read_file("MARQUEL2.DAT"), data_file({}) + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(BoardScreenTest, ThePromptByPermission) {
    struct Case {
        bool may_write, may_delete;
        std::string prompt;
    };
    const Case cases[] = {
        {true, true, full_prompt},
        {false, true, full_prompt},
        {true, false, write_prompt},
        {false, false, key_prompt},
    };
    for (const Case& c : cases) {
        door_config.may_write = c.may_write;
        door_config.may_delete = c.may_delete;
        const BoardRun r = show({});
        EXPECT_EQ(r.exit_code, board_test::still_waiting);
        ASSERT_EQ(r.waits.size(), 1u);
        EXPECT_EQ(r.waits[0].screen.row(23), padded(c.prompt)) << c.may_write << c.may_delete;
    }
}

TEST_F(BoardScreenTest, KeysThatLeaveTheBoardAndKeysThatAreIgnored) {
    remote_call();
    door_config.may_delete = false;  // D is no choice then
    const int leave_keys[] = {'N', 'n', 13, 10};
    for (const int leave : leave_keys) {
        // Keys that mean nothing here first: no output, no new screen.
        const BoardRun r = show({'x', ' ', 'D', 'd', 27, 256 + 0x48, 0, leave});
        EXPECT_EQ(r.exit_code, 0) << leave;
        ASSERT_EQ(r.waits.size(), 1u) << leave;
        EXPECT_EQ(r.sent, r.waits[0].sent + "\x1b[2J") << "only the clearing " << leave;
        EXPECT_EQ(r.last.row(1), padded("")) << "the local window is cleared";
        EXPECT_EQ(r.last.cursor_row, 1);
    }
}

TEST_F(BoardScreenTest, WithoutWriteOrDeleteAnyKeyEnds) {
    remote_call();
    door_config.may_write = door_config.may_delete = false;
    for (const int key : {int{'y'}, int{'D'}, 0, 256 + 0x3B}) {
        const BoardRun r = show({key});
        EXPECT_EQ(r.exit_code, 0) << key;
        EXPECT_EQ(r.sent, r.waits.at(0).sent + "\x1b[2J") << key;
    }
}

TEST_F(BoardScreenTest, BelowTheReadLevelTheScreenIsClearedAndNoPostShown) {
    remote_call();
    write_file("MARQUEL2.DAT", data_file({{"Mary", "02-05", "hello", ""}}));
    door_config.may_read = false;
    const BoardRun r = show({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.waits.empty());
    EXPECT_EQ(r.sent, "\x1b[2J");
}

TEST_F(BoardScreenTest, ADataFileThatCannotBeCreatedEndsWith99) {
    remote_call();
    set_text(door_config.data_file, "NODIR\\MARQUEL2.DAT");
    const BoardRun r = show({});
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(r.sent, "");
}

TEST_F(BoardScreenTest, FinishClearsBothScreensAndRedrawsTheStatusBar) {
    remote_call();
    const BoardRun r = run([] { door_finish(); }, {});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.sent, "\x1b[2J");
    EXPECT_EQ(r.last.row(1), padded(""));
    EXPECT_EQ(r.last.attr(24, 1), 0x70) << "status bar drawn";
}

}  // namespace
