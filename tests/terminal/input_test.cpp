// Keystroke waits: the call's limits, the sysop's hot keys, which source
// wins, and the line editor. Waits that end the door run in a child process
// and report what the screen, the line and the clock showed at the end.
#include <string>

#include "pc/multitasker.h"
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

constexpr const char* yellow = "\x1b[0;1;33;40m";

class InputTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        clock.set_idle_step(1000);
    }
    // The Time On field each time it changes while the door waits, with the
    // time of day the idle pass saw.
    void journal_time_on() {
        auto last = std::make_shared<std::string>();
        events.watch([last] {
            const std::string field = row_text(24, 66, 79);
            if (field == *last) return;
            *last = field;
            note(clock_text() + " " + field);
        });
    }
};

TEST_F(InputTest, ThreeQuietMinutesEndTheCall) {
    remote_call();
    set_time(12, 0, 0);
    log_on_at(12, 0, 0);
    journal_time_on();
    const Report r = run_door([] { term_getch(); });
    EXPECT_EQ(r.exit_code, 0);
    // The bar is redrawn when each period of more than 60 s ends.
    EXPECT_EQ(r.journal,
              "12:00:00 Time On  :   0\n"
              "12:01:01 Time On  :   1\n"
              "12:02:02 Time On  :   2\n");
    EXPECT_EQ(r.row(24).substr(65, 14), "Time On  :   3");
    EXPECT_EQ(r.time, "12:03:04");  // the third period ends at 12:03:03, then a second's pause
    EXPECT_EQ(r.sent, std::string(yellow) + "\n\rKeyboard input time has expired!\n\r");
    EXPECT_EQ(r.row(2).substr(0, 32), "Keyboard input time has expired!");
    EXPECT_EQ(r.attr(2, 1), 0x0E);
}

TEST_F(InputTest, AQuietWaitAcrossMidnightCountsOnFromTheSameSecond) {
    local_call();
    set_time(23, 59, 30);
    log_on_at(23, 50, 0);
    journal_time_on();
    const Report r = run_door([] { term_getch(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.journal,
              "23:59:30 Time On  :   9\n"
              "00:00:31 Time On  :  10\n"
              "00:01:32 Time On  :  11\n");
    EXPECT_EQ(r.time, "00:02:34");
    EXPECT_EQ(r.row(2).substr(0, 32), "Keyboard input time has expired!");
}

TEST_F(InputTest, AKeyJustBeforeTheLimitAcrossMidnightIsReturned) {
    local_call();
    set_time(23, 59, 30);
    log_on_at(23, 50, 0);
    events.at(hms(24, 0, 20), [this] { type_key('k'); });
    EXPECT_EQ(term_getch(), 'k');
    EXPECT_EQ(clock_text(), "00:00:20");
    // 50 s: no period ended, so the bar still shows the wait's start.
    EXPECT_EQ(row_text(24, 66, 79), "Time On  :   9");
}

TEST_F(InputTest, UsedUpTimeEndsTheCallAtTheFirstIdlePass) {
    remote_call();
    set_time(12, 0, 0);
    log_on_at(11, 30, 0);
    call_context.time_limit = 30;
    const Report r = run_door([] { term_getch(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.time, "12:00:01");
    EXPECT_EQ(r.sent, std::string(yellow) + "\n\rSorry, your time has expired!\n\r");
    EXPECT_EQ(r.row(2).substr(0, 29), "Sorry, your time has expired!");
    EXPECT_EQ(r.attr(2, 1), 0x0E);
}

TEST_F(InputTest, TwelveTimesF6FromSixtyMinutesEndsTheCall) {
    local_call();
    set_time(12, 0, 0);
    log_on_at(12, 0, 0);
    for (int i = 0; i < 12; ++i) type_key(key_f6);
    const Report r = run_door([] { term_getch(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.row(25).substr(65, 14), "Time Left:   0");
    EXPECT_EQ(r.row(2).substr(0, 29), "Sorry, your time has expired!");
    EXPECT_EQ(r.time, "12:00:01");
}

TEST_F(InputTest, TimeKeysChangeTheLimitAndTheBarButReturnNothing) {
    local_call();
    set_time(12, 0, 0);
    log_on_at(12, 0, 0);
    for (int i = 0; i < 11; ++i) type_key(key_f6);
    type_key(key_f7);
    type_key(key_f7);
    type_key('a');
    EXPECT_EQ(term_getch(), 'a');
    EXPECT_EQ(call_context.time_limit, 15);
    EXPECT_EQ(row_text(25, 66, 79), "Time Left:  15");
}

TEST_F(InputTest, AHotKeyStartsTheInactivityCountAfresh) {
    local_call();
    set_time(12, 0, 0);
    log_on_at(12, 0, 0);
    events.at(hms(12, 2, 30), [this] { type_key(key_f7); });
    const Report r = run_door([] { term_getch(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.time, "12:05:34");  // 12:02:30 + three periods of 61 s + a second's pause
    EXPECT_EQ(r.row(2).substr(0, 32), "Keyboard input time has expired!");
}

TEST_F(InputTest, EveryIdlePassGivesUpTheTimeSlice) {
    local_call();
    const int before = pc::multitasker_releases();
    events.at(hms(12, 0, 10), [this] { type_key('k'); });
    EXPECT_EQ(term_getch(), 'k');
    // One pass a second of the manual clock: ten of them before the key.
    EXPECT_EQ(pc::multitasker_releases() - before, 10);
}

TEST_F(InputTest, HomeTwiceShowsTheHelpAndThenTheCallerAgain) {
    local_call();
    std::strcpy(call_context.user_name, "JOHN SMITH");
    type_key(key_home);
    type_key('x');
    EXPECT_EQ(term_getch(), 'x');
    EXPECT_TRUE(help_line_shown);
    EXPECT_EQ(row_text(24, 2, 20), "[F6] Take 5 Minutes");
    type_key(key_home);
    type_key('y');
    EXPECT_EQ(term_getch(), 'y');
    EXPECT_FALSE(help_line_shown);
    EXPECT_EQ(row_text(24, 2, 11), "JOHN SMITH");
}

TEST_F(InputTest, ChatAndShellKeysAreCarriedOutAndReturnNothing) {
    local_call();
    type_key(key_f10);
    type_key(0x1B);  // leaves the chat
    type_key(key_alt_d);  // no command interpreter: straight back
    type_key('z');
    EXPECT_EQ(term_getch(), 'z');
    EXPECT_FALSE(chat_active);
}

TEST_F(InputTest, F9EndsTheDoorAtOnce) {
    remote_call();
    type_key(key_f9);
    set_time(12, 0, 0);
    const Report r = run_door([] { term_getch(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.time, "12:00:00");
    EXPECT_EQ(r.sent, "");
}

TEST_F(InputTest, ExtendedAndOrdinaryLocalKeys) {
    local_call();
    type_key(key_up);
    type_key(0x13B);  // F1 is no hot key
    type_key(0xFF);
    EXPECT_EQ(term_getch(), 328);
    EXPECT_EQ(term_getch(), 0x13B);
    EXPECT_EQ(term_getch(), 0xFF);
}

TEST_F(InputTest, ALocalKeyComesBeforeAWaitingByteFromTheLine) {
    remote_call();
    receive("R");
    type_key('L');
    EXPECT_EQ(term_getch(), 'L');
    EXPECT_EQ(term_getch(), 'R');
}

TEST_F(InputTest, BytesFromTheLineAreReturnedUntranslated) {
    remote_call();
    receive(std::string("\0\xff\x1b", 3));
    EXPECT_EQ(term_getch(), 0);
    EXPECT_EQ(term_getch(), 0xFF);
    EXPECT_EQ(term_getch(), 0x1B);
    EXPECT_EQ(sent(), "");
}

TEST_F(InputTest, KeysFromTheLineAreNoHotKeys) {
    remote_call();
    // What a caller's terminal might send for cursor up or F9-like bytes.
    receive(std::string("\0\x43", 2));
    EXPECT_EQ(term_getch(), 0);
    EXPECT_EQ(term_getch(), 0x43);
}

TEST_F(InputTest, CarrierLossWhileWaitingEndsTheDoorSilently) {
    remote_call();
    set_time(12, 0, 0);
    log_on_at(12, 0, 0);
    events.at(hms(12, 0, 10), [this] { set_carrier(false); });
    const Report r = run_door([] { term_getch(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.time, "12:00:10");
    EXPECT_EQ(r.sent, "");
    EXPECT_EQ(r.row(1), std::string(80, ' '));
    EXPECT_EQ(r.row(2), std::string(80, ' '));
}

TEST_F(InputTest, NoCarrierAtTheStartOfAWaitEndsTheDoor) {
    remote_call();
    set_time(12, 0, 0);
    set_carrier(false);
    type_key('a');  // not even a waiting local key is taken
    const Report r = run_door([] { term_getch(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.time, "12:00:00");
}

class GetsTest : public InputTest {};

TEST_F(GetsTest, SizeTwentyTakesNineteenCharacters) {
    remote_call();
    type_text(std::string(25, 'a') + "\r");
    char buffer[20];
    EXPECT_EQ(term_gets(buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, std::string(19, 'a').c_str());
    EXPECT_EQ(sent(), std::string(19, 'a') + "\n\r");
    EXPECT_EQ(row_text(1, 1, 20), std::string(19, 'a') + " ");
    EXPECT_EQ(cursor_row(), 2);
    EXPECT_EQ(cursor_column(), 1);
}

TEST_F(GetsTest, BackspaceErasesOnBothScreensButNotOnAnEmptyLine) {
    remote_call();
    type_text("\bab\bc\r");
    char buffer[20];
    term_gets(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ac");
    EXPECT_EQ(sent(), "ab\b \bc\n\r");
    EXPECT_EQ(row_text(1, 1, 3), "ac ");
}

TEST_F(GetsTest, AnExtendedKeyIsStoredAsItsLowByte) {
    remote_call();
    type_key(key_up);
    type_key('\r');
    char buffer[20];
    term_gets(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "H");
    EXPECT_EQ(sent(), "H\n\r");
}

TEST_F(GetsTest, TheCallersKeysMakeTheLineToo) {
    remote_call();
    receive("hi\b!\r");
    char buffer[20];
    term_gets(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "h!");
    EXPECT_EQ(sent(), "hi\b \b!\n\r");
}

TEST_F(GetsTest, SizeOneTakesOnlyEnter) {
    local_call();
    type_text("xy\r");
    char buffer[1] = {'q'};
    term_gets(buffer, 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(cursor_row(), 2);
    EXPECT_EQ(cell(1, 1).ch, ' ');
}

TEST(AppendChar, AppendsAtTheEnd) {
    char s[8] = "ab";
    EXPECT_EQ(append_char(s, 'c'), s);
    EXPECT_STREQ(s, "abc");
    char empty[2] = {'\0', 'x'};
    append_char(empty, 0x7F);
    EXPECT_STREQ(empty, "\x7f");
}

}  // namespace
}  // namespace terminal_test
