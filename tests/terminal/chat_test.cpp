// Sysop chat: the split screen with its two halves, and the line chat.
// Keys and the caller's bytes arrive one step at a time, each once the door
// has taken in the step before; snapshots of both screens are taken between
// steps.
#include <string>
#include <vector>

#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

const std::string white = "\x1b[0;1;37;40m";
const std::string yellow = "\x1b[0;1;33;40m";
const std::string green = "\x1b[0;1;32;40m";
const std::string cyan = "\x1b[0;1;36;40m";

std::string go(int column, int row) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }
std::string repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}
// What the caller receives for door text: LF goes out as LF CR.
std::string on_line(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += '\r';
    }
    return out;
}

struct Shot {
    std::vector<std::string> rows, attrs;
    int row = 0, column = 0;
    int fg = -1, bg = -1;
    bool active = false;
    std::string sent;  // since the snapshot before
    std::string row_text(int r) const { return rows[static_cast<std::size_t>(r - 1)]; }
    int attr(int r, int column) const {
        return static_cast<uint8_t>(attrs[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(column - 1)]);
    }
};

enum class Side { sysop, caller };

class ChatTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        clock.set_idle_step(1000);
    }

    // The next step, taken when the door has nothing left to do.
    void step(std::function<void()> action) { events.at(next_second_++, std::move(action)); }
    void sysop_types(const std::string& text) {
        step([this, text] { type_text(text); });
    }
    void sysop_key(int key) {
        step([this, key] { type_key(key); });
    }
    void caller_types(const std::string& bytes) {
        step([this, bytes] { receive(bytes); });
    }
    void types(Side side, const std::string& text) {
        if (side == Side::sysop) {
            sysop_types(text);
        } else {
            caller_types(text);
        }
    }
    void leave() { sysop_types("\x1b"); }
    // A snapshot once the steps before it were taken in.
    void snap(Shot& shot) {
        step([this, &shot] { shot = take(); });
    }
    Shot take() {
        Shot s;
        for (int r = 1; r <= 25; ++r) {
            std::string chars, attrs;
            for (int c = 1; c <= 80; ++c) {
                chars += static_cast<char>(cell(r, c).ch);
                attrs += static_cast<char>(cell(r, c).attr);
            }
            s.rows.push_back(chars);
            s.attrs.push_back(attrs);
        }
        s.row = cursor_row();
        s.column = cursor_column();
        s.fg = local_fg;
        s.bg = local_bg;
        s.active = chat_active;
        s.sent = sent();
        return s;
    }

    // A screen of distinct rows in several colours, the colour 12 on 1 and
    // the cursor at row 7, column 40, as the board might leave them.
    void draw_board_screen() {
        for (int r = 1; r <= 23; ++r) {
            for (int c = 1; c <= 80; ++c) {
                con_put_cell(static_cast<uint16_t>(r), static_cast<uint16_t>(c), static_cast<uint16_t>('A' + (r + c) % 26),
                             static_cast<uint16_t>(c <= 40 ? 0x1E : 0x4F));
            }
        }
        status_line_draw();
        term_set_color(12, 1);
        con_cursor_move(7, 40);
        sent();
    }

    int next_second_ = hms(12, 0, 1);
    bool sent_c_ = false;
};

int first_row(Side side) { return side == Side::sysop ? 1 : 12; }
int side_attr(Side side) { return side == Side::sysop ? 0x0F : 0x0B; }

TEST_F(ChatTest, F10SplitsTheScreenAndTheWaitGoesOnAfterwards) {
    remote_call();
    draw_board_screen();
    Shot in_chat;
    type_key(key_f10);
    snap(in_chat);
    leave();
    step([this] { type_key('z'); });
    EXPECT_EQ(term_getch(), 'z');
    EXPECT_FALSE(chat_active);

    EXPECT_TRUE(in_chat.active);
    EXPECT_EQ(in_chat.sent, "\f" + go(1, 11) + yellow + repeat("\xCD", 80) + go(33, 11) + "[" + green + " Chat Mode " +
                                yellow + "]" + go(1, 1) + white);
    for (int r = 1; r <= 23; ++r) {
        if (r == 11) continue;
        EXPECT_EQ(in_chat.row_text(r), std::string(80, ' ')) << "row " << r;
    }
    EXPECT_EQ(in_chat.row_text(11), repeat("\xCD", 32) + "[ Chat Mode ]" + repeat("\xCD", 35));
    EXPECT_EQ(in_chat.attr(11, 1), 0x0E);
    EXPECT_EQ(in_chat.attr(11, 33), 0x0E);
    for (int c = 34; c <= 44; ++c) EXPECT_EQ(in_chat.attr(11, c), 0x0A) << "column " << c;
    EXPECT_EQ(in_chat.attr(11, 45), 0x0E);
    EXPECT_EQ(in_chat.attr(11, 80), 0x0E);
    EXPECT_EQ(in_chat.row, 1);
    EXPECT_EQ(in_chat.column, 1);
    EXPECT_EQ(in_chat.fg, 15);
    EXPECT_EQ(in_chat.bg, 0);
}

TEST_F(ChatTest, AlternatingSidesResendColourAndCursorBeforeTheCharacter) {
    remote_call();
    Shot shot;
    step([this] { sent(); });
    sysop_types("ab");
    caller_types("cd");
    sysop_types("e");
    caller_types("f");
    caller_types("g");
    snap(shot);
    leave();
    sysop_chat();
    EXPECT_EQ(shot.sent, "ab" + cyan + go(1, 12) + "cd" + white + go(3, 1) + "e" + cyan + go(3, 12) + "fg");
    EXPECT_EQ(shot.row_text(1).substr(0, 4), "abe ");
    EXPECT_EQ(shot.row_text(12).substr(0, 4), "cdfg");
    EXPECT_EQ(shot.attr(1, 3), 0x0F);
    EXPECT_EQ(shot.attr(12, 4), 0x0B);
    EXPECT_EQ(shot.row, 12);
    EXPECT_EQ(shot.column, 5);
}

class ChatSideTest : public ChatTest, public ::testing::WithParamInterface<Side> {};

TEST_P(ChatSideTest, The80thCharacterCarriesTheLastWordToTheNextRow) {
    const Side side = GetParam();
    const int top = first_row(side);
    remote_call();
    Shot shot;
    types(side, std::string(73, 'a') + " hello");  // 79 characters
    step([this] { sent(); });
    types(side, "X!");
    snap(shot);
    leave();
    sysop_chat();
    // Columns 74-79 (the blank and the word) are blanked on both screens,
    // and the word goes on at the start of the next row.
    EXPECT_EQ(shot.sent, repeat("\b \b", 6) + go(1, top + 1) + "helloX!");
    EXPECT_EQ(shot.row_text(top), std::string(73, 'a') + std::string(7, ' '));
    EXPECT_EQ(shot.row_text(top + 1).substr(0, 8), "helloX! ");
    EXPECT_EQ(shot.attr(top + 1, 1), side_attr(side));
    EXPECT_EQ(shot.row, top + 1);
    EXPECT_EQ(shot.column, 8);
}

TEST_P(ChatSideTest, A79CharacterWordIsCutAndA80thBlankIsDropped) {
    const Side side = GetParam();
    const int top = first_row(side);
    remote_call();
    Shot cut, dropped;
    types(side, std::string(79, 'w'));
    step([this] { sent(); });
    types(side, "b");
    snap(cut);
    types(side, std::string(78, 'v'));
    step([this] { sent(); });
    types(side, " z");
    snap(dropped);
    leave();
    sysop_chat();
    EXPECT_EQ(cut.sent, on_line("\n") + go(1, top + 1) + "b");
    EXPECT_EQ(cut.row_text(top), std::string(79, 'w') + " ");
    EXPECT_EQ(cut.row_text(top + 1).substr(0, 2), "b ");
    // "b" and 78 more make 79 characters: the blank moves on to a new row.
    EXPECT_EQ(dropped.sent, go(1, top + 2) + "z");
    EXPECT_EQ(dropped.row_text(top + 1), "b" + std::string(78, 'v') + " ");
    EXPECT_EQ(dropped.row_text(top + 2).substr(0, 2), "z ");
}

TEST_P(ChatSideTest, ABlankAtColumn79StartsANewRowInsteadOfBeingWritten) {
    const Side side = GetParam();
    const int top = first_row(side);
    remote_call();
    Shot shot;
    types(side, std::string(78, 'q'));
    step([this] { sent(); });
    types(side, " r");
    snap(shot);
    leave();
    sysop_chat();
    EXPECT_EQ(shot.sent, go(1, top + 1) + "r");
    EXPECT_EQ(shot.row_text(top), std::string(78, 'q') + "  ");
    EXPECT_EQ(shot.row_text(top + 1).substr(0, 2), "r ");
}

TEST_P(ChatSideTest, EnterOnTheTenthRowScrollsTheHalfAndLeavesTheOtherAlone) {
    const Side side = GetParam();
    const Side other = side == Side::sysop ? Side::caller : Side::sysop;
    const int top = first_row(side);
    remote_call();
    Shot before, after;
    types(other, "other half");
    for (int i = 1; i <= 10; ++i) types(side, "line " + std::to_string(i) + "\r");
    types(side, "x");
    snap(after);
    leave();
    sysop_chat();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after.row_text(top + i), "line " + std::to_string(7 + i) + std::string(80 - 5 - (7 + i >= 10 ? 2 : 1), ' '))
            << "row " << top + i;
        EXPECT_EQ(after.attr(top + i, 1), side_attr(side));
    }
    EXPECT_EQ(after.row_text(top + 4).substr(0, 2), "x ");
    for (int r = top + 5; r <= top + 9; ++r) EXPECT_EQ(after.row_text(r), std::string(80, ' ')) << "row " << r;
    EXPECT_EQ(after.row, top + 4);
    EXPECT_EQ(after.column, 2);
    EXPECT_EQ(after.row_text(11).substr(32, 13), "[ Chat Mode ]");
    const int other_top = first_row(other);
    EXPECT_EQ(after.row_text(other_top).substr(0, 11), "other half ");
    EXPECT_EQ(after.attr(other_top, 1), side_attr(other));
    for (int r = other_top + 1; r <= other_top + 9; ++r) EXPECT_EQ(after.row_text(r), std::string(80, ' ')) << "row " << r;
}

TEST_P(ChatSideTest, BackspaceStopsAtColumnOne) {
    const Side side = GetParam();
    const int top = first_row(side);
    remote_call();
    Shot shot;
    types(side, "ab");
    step([this] { sent(); });
    types(side, "\b\b\bc");
    snap(shot);
    leave();
    sysop_chat();
    EXPECT_EQ(shot.sent, "\b \b\b \bc");
    EXPECT_EQ(shot.row_text(top).substr(0, 2), "c ");
    EXPECT_EQ(shot.column, 2);
}

INSTANTIATE_TEST_SUITE_P(BothHalves, ChatSideTest, ::testing::Values(Side::sysop, Side::caller),
                         [](const auto& info) { return info.param == Side::sysop ? "Sysop" : "Caller"; });

TEST_F(ChatTest, TheCallersEscapeIsACharacterAndOnlyTheSysopsEndsChat) {
    remote_call();
    Shot shot;
    step([this] { sent(); });
    caller_types("\x1b");
    caller_types("q\x0c");  // a form feed from the caller is ignored
    snap(shot);
    leave();
    sysop_chat();
    EXPECT_TRUE(shot.active);
    EXPECT_EQ(shot.sent, cyan + go(1, 12) + "\x1bq");
    EXPECT_EQ(shot.row_text(12).substr(0, 3), "\x1bq ");
    EXPECT_EQ(shot.column, 3);
}

TEST_F(ChatTest, F10DuringChatDoesNothing) {
    remote_call();
    Shot shot;
    step([this] { sent(); });
    sysop_key(key_f10);
    sysop_types("a");
    snap(shot);
    leave();
    sysop_chat();
    EXPECT_TRUE(shot.active);
    EXPECT_EQ(shot.sent, "a");
    EXPECT_EQ(shot.row_text(1).substr(0, 2), "a ");
}

// A hot key is carried out; the caller's byte that waits meanwhile is
// still the caller's.
TEST_F(ChatTest, AHotKeyInChatLeavesTheCallersByteOnTheCallersSide) {
    remote_call();
    Shot shot;
    // The byte arrives right after the hot key was carried out.
    line.on_read = [this] {
        if (help_line_shown && line.incoming.empty() && !sent_c_) {
            sent_c_ = true;
            receive("c");
        }
    };
    sysop_key(key_home);
    snap(shot);
    leave();
    sysop_chat();
    EXPECT_TRUE(help_line_shown);
    EXPECT_EQ(shot.row_text(1), std::string(80, ' '));
    EXPECT_EQ(shot.row_text(12).substr(0, 2), "c ");
    EXPECT_EQ(shot.attr(12, 1), 0x0B);
}

TEST_F(ChatTest, LeavingRestoresTheWindowColourCursorAndAFreshStatusBar) {
    remote_call();
    draw_board_screen();
    const WindowShot shot = window_shot();
    EXPECT_EQ(row_text(24, 66, 79), "Time On  :   0");
    sysop_types("hello");
    step([this] { clock.advance_ms(125'000); });
    step([this] { sent(); });
    leave();
    sysop_chat();
    EXPECT_FALSE(chat_active);
    expect_window(shot);
    EXPECT_EQ(local_fg, 12);
    EXPECT_EQ(local_bg, 1);
    EXPECT_EQ(cursor_row(), 7);
    EXPECT_EQ(cursor_column(), 40);
    EXPECT_EQ(row_text(24, 66, 79), "Time On  :   2");
    EXPECT_EQ(cell(24, 1).attr, 0x70);

    // A colour sequence only where the attribute changes: at column 1 and
    // 41 of each row.
    const std::string kept = sgr(0x1C);
    EXPECT_EQ(sent(), kept + "\x1b[2J" + repaint_bytes(shot, true) + kept + " \b" + go(40, 7));
}

// --- line chat --------------------------------------------------------------

class LineChatTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        call_context.ansi_enabled = 0;
    }
    // Rows 1-4 of text and the cursor after "cursor" on row 5.
    void draw_text_screen() {
        for (int r = 1; r <= 4; ++r) term_printf("row %d\n", r);
        term_puts("cursor");
        sent();
    }
};

TEST_F(LineChatTest, EnterGivesAnEmptyLineAndLeavingRepaintsUpToTheOldCursor) {
    remote_call();
    draw_text_screen();
    Shot in_chat;
    sysop_types("hi\r");
    caller_types("there");
    sysop_types("\b!");
    snap(in_chat);
    int32_t left_at = 0;
    step([this, &left_at] {
        left_at = seconds_since_midnight();
        type_key(0x1b);
    });
    sysop_chat();
    EXPECT_FALSE(chat_active);

    EXPECT_EQ(in_chat.sent, on_line("\nChat mode entered..........\nhi\n\nthere") + "\b \b!");
    EXPECT_EQ(in_chat.row_text(6).substr(0, 27), "Chat mode entered..........");
    EXPECT_EQ(in_chat.row_text(7).substr(0, 3), "hi ");
    EXPECT_EQ(in_chat.row_text(8), std::string(80, ' '));
    EXPECT_EQ(in_chat.row_text(9).substr(0, 6), "ther! ");

    // The old text, without colours, up to and including the cell at the
    // old cursor, which the last "\b \b" blanks again.
    std::string repaint;
    for (int r = 1; r <= 4; ++r) {
        const std::string text = "row " + std::to_string(r);
        repaint += text + std::string(80 - text.size(), ' ');
    }
    repaint += "cursor ";
    EXPECT_EQ(sent(), on_line("\nChat mode ended..........\n") + "\f" + repaint + "\b \b");
    EXPECT_EQ(seconds_since_midnight() - left_at, 1) << "a second's pause before the repaint";
    EXPECT_EQ(row_text(1, 1, 6), "row 1 ");
    EXPECT_EQ(row_text(5, 1, 7), "cursor ");
    EXPECT_EQ(row_text(6), std::string(80, ' '));
    EXPECT_EQ(cursor_row(), 5);
    EXPECT_EQ(cursor_column(), 7);
}

TEST_F(LineChatTest, AtColumn80TheLastWordMovesToTheNextRow) {
    remote_call();
    Shot shot;
    sysop_types(std::string(74, 'a') + " word");  // 79 characters on the row after the entry message
    step([this] { sent(); });
    caller_types("X");
    snap(shot);
    leave();
    sysop_chat();
    // Four erased, a blank and the line end, the word again, then X.
    EXPECT_EQ(shot.sent, repeat("\b \b", 4) + on_line(" \n") + "wordX");
    EXPECT_EQ(shot.row_text(3), std::string(74, 'a') + std::string(6, ' '));
    EXPECT_EQ(shot.row_text(4).substr(0, 6), "wordX ");
}

TEST_F(LineChatTest, ABlankInColumnOneIsNoPlaceToWrap) {
    remote_call();
    Shot shot;
    sysop_types(" " + std::string(78, 'b'));
    step([this] { sent(); });
    sysop_types("Y");
    snap(shot);
    leave();
    sysop_chat();
    EXPECT_EQ(shot.sent, "Y");
    EXPECT_EQ(shot.row_text(3), " " + std::string(78, 'b') + "Y");
}

TEST_F(LineChatTest, LostCarrierEndsTheDoorWithoutAMessage) {
    remote_call();
    step([this] { set_carrier(false); });
    const Report r = run_door([] { sysop_chat(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.sent, on_line("\nChat mode entered..........\n"));
}

TEST_F(LineChatTest, ALocalCallChatsWithTheSysopAlone) {
    local_call();
    sysop_types("solo\r");
    leave();
    sysop_chat();
    EXPECT_FALSE(chat_active);
    EXPECT_EQ(sent(), "");
}

}  // namespace
}  // namespace terminal_test
