// The sysop's status bar: every field at its column, the rates, the time
// figures across midnight and past the limit, and the help layout.
#include <string>

#include "pc/video.h"
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

// A bar row as it should read: blanks with `texts` placed at their columns.
std::string bar_row(std::initializer_list<std::pair<int, std::string>> texts) {
    std::string row(80, ' ');
    for (const auto& [column, text] : texts) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}

class StatusLineTest : public TerminalTest {
protected:
    void expect_bar_colour() {
        for (int row = 24; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                ASSERT_EQ(cell(row, column).attr, 0x70) << row << "," << column;
    }
};

TEST_F(StatusLineTest, LocalCallerJustAfterStart) {
    local_call();
    std::strcpy(call_context.user_name, "JOHN SMITH");
    log_on_at(12, 0, 0);
    fill_screen('#', 0x1E);
    status_line_draw();
    EXPECT_EQ(row_text(24), bar_row({{2, "JOHN SMITH"}, {30, "Marquel/2 Version 1.1"}, {66, "Time On  :   0"}}));
    EXPECT_EQ(row_text(25), bar_row({{2, "Security Level: 0"},
                                     {33, "[HOME] For Help"},
                                     {52, "(LOCAL)"},
                                     {66, "Time Left:  60"}}));
    expect_bar_colour();
    EXPECT_EQ(cell(23, 80), (Cell{'#', 0x1E}));  // the window is left alone
}

TEST_F(StatusLineTest, RateFieldIsCentredOnColumn55) {
    struct {
        int32_t baud;
        bool fossil;
        const char* text;
        int column;
    } cases[] = {
        {9600, true, "(9600F)", 52},
        {19200, false, "(19200)", 52},
        {19200, true, "(19200F)", 51},
        {2400, false, "(2400)", 52},
        {115200, true, "(115200F)", 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        remote_call(c.baud);
        com_using_fossil = c.fossil;
        status_line_draw();
        const std::string row = row_text(25);
        EXPECT_EQ(row.substr(static_cast<std::size_t>(c.column - 1), std::strlen(c.text)), c.text);
        EXPECT_EQ(row[static_cast<std::size_t>(c.column - 2)], ' ');
        EXPECT_EQ(row[static_cast<std::size_t>(c.column - 1 + std::strlen(c.text))], ' ');
        com_close();
        call_context.baud = 0;
    }
    com_using_fossil = false;
}

TEST_F(StatusLineTest, TimeOnAcrossMidnight) {
    local_call();
    log_on_at(23, 58, 30);
    set_time(0, 3, 10);
    EXPECT_EQ(time_on_minutes(), 4);  // 280 seconds
    EXPECT_EQ(time_left_minutes(), 56);
    status_line_draw();
    EXPECT_EQ(row_text(24, 66, 79), "Time On  :   4");
    EXPECT_EQ(row_text(25, 66, 79), "Time Left:  56");
}

TEST_F(StatusLineTest, TimeFiguresTruncateToWholeMinutes) {
    local_call();
    log_on_at(11, 0, 30);
    set_time(12, 0, 29);  // 59 min 59 s
    EXPECT_EQ(time_on_minutes(), 59);
    set_time(12, 0, 30);
    EXPECT_EQ(time_on_minutes(), 60);
    EXPECT_EQ(time_left_minutes(), 0);
}

TEST_F(StatusLineTest, NegativeTimeLeft) {
    local_call();
    log_on_at(12, 0, 0);
    set_time(12, 5, 0);
    call_context.time_limit = 3;
    EXPECT_EQ(time_left_minutes(), -2);
    status_line_draw();
    EXPECT_EQ(row_text(25, 66, 79), "Time Left:  -2");
    call_context.time_limit = -100;
    status_line_draw();
    EXPECT_EQ(row_text(25, 66, 80), "Time Left: -105");
}

TEST_F(StatusLineTest, HelpLayoutAndBack) {
    local_call();
    std::strcpy(call_context.user_name, "JOHN SMITH");
    help_line_shown = true;
    status_line_draw();
    EXPECT_EQ(row_text(24), bar_row({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}}));
    EXPECT_EQ(row_text(25), bar_row({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
    expect_bar_colour();

    set_time(12, 7, 0);
    help_line_shown = false;
    status_line_draw();
    EXPECT_EQ(row_text(24, 2, 11), "JOHN SMITH");
    EXPECT_EQ(row_text(24, 66, 79), "Time On  :   7");
}

TEST_F(StatusLineTest, CursorStaysWhereItWasAndVisible) {
    local_call();
    con_cursor_move(10, 20);
    con_cursor_off();
    status_line_draw();
    EXPECT_EQ(cursor_row(), 10);
    EXPECT_EQ(cursor_column(), 20);
    EXPECT_TRUE(pc::video_view().cursor_visible);
}

TEST_F(StatusLineTest, LongFieldsStayOnTheirRow) {
    local_call();
    std::memset(call_context.user_name, 'N', 80);
    call_context.user_name[80] = '\0';
    std::memset(call_context.door_title, 'T', 80);
    call_context.door_title[80] = '\0';
    con_fill(1, 1, 23, 80, '#', 0x1E);
    status_line_draw();
    // The title, centred on column 40, would start left of column 1: what
    // lies off the row is cut, and nothing reaches row 23 or row 25.
    EXPECT_EQ(row_text(24, 1, 65), std::string(65, 'T'));
    EXPECT_EQ(row_text(24, 66, 80), "Time On  :   0N");
    EXPECT_EQ(cell(23, 80), (Cell{'#', 0x1E}));
    EXPECT_EQ(row_text(25, 1, 2), " S");
}

}  // namespace
}  // namespace terminal_test
