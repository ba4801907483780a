// Callers post and delete on the built door through their line: the whole
// new-post dialogue, a deletion, two doors posting to one data file at once
// and a door killed while it rewrites the file.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_fixture.h"
#include "tests/support/board_file.h"

namespace {

using namespace e2e;

struct Record {
    std::string name, date, line1, line2;
};

// The data file's bytes for these records, oldest first.
std::string board_file(const std::vector<Record>& records) {
    std::string text;
    for (const Record& r : records) {
        text += "\r\n" + r.name + "\r\n" + r.date + "\r\n" + r.line1 + "\r\n" + r.line2 + "\r\n";
    }
    return text;
}

const std::vector<Record> full_board = {
    {"Alice", "01-05", "The ^Aoldest^7 post of them all.", "It goes first."},
    {"Bob", "02-14", "Second on the board.", ""},
    {"Carol", "03-09", "Third one here.", "With a second line."},
    {"Dave", "04-01", "", "Only a second line."},
    {"Eve", "05-20", "Fifth post.", "Two lines again."},
    {"Frank", "06-30", "Sixth post.", ""},
    {"Grace", "11-30", "The ^Cnewest^7 post until now.", "Bye."},
};

// Today's local date as the door stores it and as the full style shows it.
struct Today {
    std::string stored;  // MM-DD
    std::string shown;   // "December 5"
};

Today today() {
    static const char* const months[] = {"January", "Febuary", "March",     "April",   "May",      "June",
                                         "July",    "August",  "September", "October", "November", "December"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stored[16];
    std::snprintf(stored, sizeof stored, "%02d-%02d", local.tm_mon + 1, local.tm_mday);
    return {stored, std::string(months[local.tm_mon]) + " " + std::to_string(local.tm_mday)};
}

class Posting : public DoorCall {
protected:
    void SetUp() override {
        DoorCall::SetUp();
        write("MARQUEL2.DAT", board_file(full_board));
    }

    // Bytes the caller received from `offset` on contain `text`.
    bool caller_got_since(std::size_t offset, const std::string& text) const {
        return caller->received().find(text, offset) != std::string::npos;
    }
    // Types `keys` and waits until both screens show what the door answers
    // with: `text`, sent anew after the keys.
    bool answer(const std::string& keys, const std::string& text) { return answer_on(door, keys, text); }
    static bool answer_on(Session& s, const std::string& keys, const std::string& text) {
        const std::size_t before = s.caller->received().size();
        s.caller->type(keys);
        return s.wait_until([&] {
            return s.caller->received().find(text, before) != std::string::npos && s.sysop->contains(text);
        });
    }
    // A second node on the same board: NODE2.CFG, with Mary Smith (alias
    // Mimi) calling.
    void add_node2() {
        Board node2;
        node2.drop_path = "NODE2";
        write("NODE2.CFG", config(node2));
        fs::create_directory(dir / "NODE2");
        Caller mary;
        mary.name = "MARY SMITH";
        mary.alias = "Mimi";
        write("NODE2/DOOR.SYS", door_sys(mary));
    }
    // The names in the door directory (and in `sub` under it).
    std::set<std::string> names_in(const std::string& sub = {}) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / sub)) names.insert(e.path().filename().string());
        return names;
    }
};

std::string repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

const std::string alias_question = "Would you like to use your alias? (Y/n)";
const std::string save_question = "Do you want to save this message? (Y/n)";
const std::string delete_question = "Which message would you like to delete? (ENTER FOR NONE):";

// The whole typical call: the caller posts under the alias, with a word
// carried from line 1 into line 2, and leaves. The caller's terminal is as
// tall as the door's window (23 rows), so it scrolls with the sysop's
// window where the alias question runs past the prompt row.
TEST_F(Posting, ATypicalCallPostsUnderTheAliasAndPushesTheOldestOff) {
    const Today day_before = today();
    start(Line::uart_pty, {"NODE1.CFG"}, 23);
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text() << caller->screen_text();
    EXPECT_EQ(caller->line_speed(), 2400u);
    EXPECT_EQ(sysop->row_text(0), header_row("Alice", "January 5"));
    EXPECT_EQ(sysop->row_text(18), header_row("Grace", "November 30"));
    expect_same_window();

    ASSERT_TRUE(answer("Y", alias_question)) << caller->screen_text();
    EXPECT_EQ(caller->row_text(22), alias_question);
    EXPECT_EQ(caller->row_text(20), full_prompt) << "the board scrolled up by the question's two line ends";
    expect_same_window();

    // Enter takes the alias; the colour-code help and the line-1 prompt follow.
    ASSERT_TRUE(answer("\r", " 1:")) << caller->screen_text();
    EXPECT_EQ(caller->row_text(1), "                          Help on Using Color Codes");
    EXPECT_EQ(caller->row_text(14), " 1:");
    expect_same_window();

    // 74 characters: the last blank is at position 69, so "welc" moves on to
    // line 2 and five characters are erased on the screen.
    const std::string typed1 = "Hello all, ^Ethis board^7 is a fine place to meet and I think so too, welc";
    ASSERT_EQ(typed1.size(), 74u);
    const std::string line1 = typed1.substr(0, 69);
    std::size_t before = caller->received().size();
    ASSERT_TRUE(answer(typed1, " 2:")) << caller->screen_text();
    EXPECT_TRUE(caller_got_since(before, typed1 + repeat("\b \b", 5)));
    EXPECT_EQ(caller->row_text(14), " 1: " + line1);
    EXPECT_EQ(caller->row_text(15), " 2: welc");
    expect_same_window();

    const std::string line2 = "welcome to ^Call^7 new callers!";
    ASSERT_TRUE(answer(line2.substr(4) + "\r", save_question)) << caller->screen_text();
    EXPECT_EQ(caller->row_text(15), " 2: " + line2);
    EXPECT_EQ(caller->row_text(17), "This would look like:");
    // The preview in the colours the codes give: message colour 11, ^E 14,
    // ^C 12, ^7 7.
    EXPECT_EQ(caller->row_text(19), "Hello all, this board is a fine place to meet and I think so too,");
    EXPECT_EQ(caller->row_text(20), "welcome to all new callers!");
    EXPECT_EQ(pc_foreground(caller->cell(19, 0)), 11);
    EXPECT_EQ(pc_foreground(caller->cell(19, 11)), 14);
    EXPECT_EQ(pc_foreground(caller->cell(19, 22)), 7);
    EXPECT_EQ(pc_foreground(caller->cell(20, 11)), 12);
    EXPECT_EQ(caller->row_text(22), save_question);
    EXPECT_EQ(pc_foreground(caller->cell(22, 0)), 13);
    expect_same_window();

    // Saved: the board again, the new post at the bottom, Alice's gone.
    ASSERT_TRUE(answer("y", full_prompt)) << caller->screen_text();
    const Today day_after = today();
    EXPECT_EQ(caller->row_text(0), header_row("Bob", "Febuary 14"));
    EXPECT_EQ(caller->row_text(15), header_row("Grace", "November 30"));
    const std::string newest = caller->row_text(18);
    EXPECT_TRUE(newest == header_row("Johnny", day_before.shown) || newest == header_row("Johnny", day_after.shown))
        << newest;
    EXPECT_EQ(caller->row_text(19), "Hello all, this board is a fine place to meet and I think so too,");
    EXPECT_EQ(caller->row_text(20), "welcome to all new callers!");
    EXPECT_EQ(caller->row_text(21), rules(26) + " Marquel/2 Version 1.1 " + rules(29));
    expect_same_window();

    before = caller->received().size();
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(caller->received().substr(before), clear_screen + reset_colour);
    EXPECT_TRUE(blank(last_sysop_screen()));

    std::vector<Record> expected(full_board.begin() + 1, full_board.end());
    expected.push_back({"Johnny", day_before.stored, line1, line2});
    if (read("MARQUEL2.DAT") != board_file(expected)) expected.back().date = day_after.stored;
    EXPECT_EQ(read("MARQUEL2.DAT"), board_file(expected));
    EXPECT_FALSE(fs::exists(dir / "BADWORDS.ERR"));
}

// D, a number: that slot is blanked, its date kept, nothing else moves.
// A cancelled dialogue and a number past 7 change nothing.
TEST_F(Posting, ADeletionBlanksTheSlotAndKeepsItsDate) {
    start(Line::uart_pty, {"NODE1.CFG"}, 23);
    ASSERT_TRUE(both_show(full_prompt)) << sysop->screen_text() << caller->screen_text();

    ASSERT_TRUE(answer("D", delete_question)) << caller->screen_text();
    // The numbers on the header rows, white on blue; the question in light
    // red on blue on the last row of the window (the sysop's row 24 is the
    // status bar).
    for (int n = 1; n <= 7; ++n) {
        const int row = 3 * n - 3;
        EXPECT_EQ(caller->cell(row, 0).text, std::to_string(n)) << "post " << n;
        EXPECT_EQ(pc_foreground(caller->cell(row, 0)), 15);
        EXPECT_EQ(pc_background(caller->cell(row, 0)), 1);
    }
    EXPECT_EQ(caller->row_text(22).substr(0, delete_question.size()), delete_question);
    EXPECT_EQ(pc_foreground(caller->cell(22, 0)), 12);
    EXPECT_EQ(pc_background(caller->cell(22, 0)), 1);
    expect_same_window();
    caller->type("3");
    ASSERT_TRUE(door.both_show(delete_question + " 3")) << caller->screen_text();
    expect_same_window();

    ASSERT_TRUE(answer("\r", full_prompt)) << caller->screen_text();
    EXPECT_EQ(caller->row_text(3), header_row("Bob", "Febuary 14"));
    EXPECT_EQ(caller->row_text(6), header_row("", "March 9"));
    EXPECT_EQ(caller->row_text(7), "");
    EXPECT_EQ(caller->row_text(8), "");
    EXPECT_EQ(caller->row_text(9), header_row("Dave", "April 1"));
    expect_same_window();
    std::vector<Record> expected = full_board;
    expected[2] = {"", "03-09", "", ""};
    const std::string deleted = board_file(expected);
    EXPECT_EQ(read("MARQUEL2.DAT"), deleted);
    EXPECT_FALSE(fs::exists(dir / "MARQUEL2.TMP")) << "it became the data file";

    for (const char* answer_keys : {"\r", "8\r"}) {
        ASSERT_TRUE(answer("d", delete_question)) << caller->screen_text();
        ASSERT_TRUE(answer(answer_keys, full_prompt)) << caller->screen_text();
        EXPECT_EQ(caller->row_text(6), header_row("", "March 9"));
        expect_same_window();
        EXPECT_EQ(read("MARQUEL2.DAT"), deleted) << "answer " << answer_keys;
        EXPECT_TRUE(fs::exists(dir / "MARQUEL2.TMP"));
        EXPECT_EQ(read("MARQUEL2.TMP"), "") << "a cancelled dialogue leaves it empty";
    }
    caller->type("n");
    EXPECT_EQ(exit_code(), 0);
}

// Two callers on two nodes post to the one data file at the same moment,
// round after round: every post is kept, each node's in its order.
TEST_F(Posting, TwoDoorsPostingAtOnceLoseNoPost) {
    add_node2();

    const Today day_before = today();
    Session& one = door;
    Session two;
    one.start(dir, Line::uart_pty, {"NODE1.CFG"}, 23);
    two.start(dir, Line::uart_pty, {"NODE2.CFG"}, 23);
    Session* both[] = {&one, &two};
    // Pumps both doors until each has sent `text` since `offsets`.
    using Offsets = std::array<std::size_t, 2>;
    auto both_sent = [&](const Offsets& offsets, const std::string& text) {
        const int64_t deadline = ms_now() + wait_ms;
        for (;;) {
            bool done = true;
            for (int i = 0; i < 2; ++i) {
                both[i]->pump(0);
                done = done && both[i]->caller->received().find(text, offsets[i]) != std::string::npos;
            }
            if (done) return true;
            if (ms_now() > deadline) return false;
            for (Session* s : both) s->pump(5);
        }
    };
    // Types to both callers back to back; where each one's answer begins.
    auto type_both = [&](const std::string& keys1, const std::string& keys2) {
        const Offsets offsets = {one.caller->received().size(), two.caller->received().size()};
        one.caller->type(keys1);
        two.caller->type(keys2);
        return offsets;
    };
    ASSERT_TRUE(both_sent({0, 0}, full_prompt));

    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        const std::string r = std::to_string(round);
        auto at = type_both("Y\r", "Y\r");
        ASSERT_TRUE(both_sent(at, " 1: ")) << "round " << r;
        at = type_both("From node one, post " + r + "\r\r", "From node two, post " + r + "\rand its line 2\r");
        ASSERT_TRUE(both_sent(at, save_question)) << "round " << r;
        // Both save at the same moment.
        at = type_both("y", "y");
        ASSERT_TRUE(both_sent(at, full_prompt)) << "round " << r;
    }
    for (Session* s : both) {
        s->caller->type("N");
        EXPECT_EQ(s->exit_code(), 0);
    }

    // The file: Grace's post, then the six new ones in some interleaving
    // that keeps each node's order.
    const Today day_after = today();
    const std::string data = read("MARQUEL2.DAT");
    std::vector<Record> expected = {full_board.back()};
    int next[2] = {0, 0};
    std::size_t at = board_file(expected).size();
    for (int i = 0; i < 2 * rounds; ++i) {
        const bool mimi = data.compare(at, 8, "\r\nMimi\r\n") == 0;
        const int node = mimi ? 1 : 0;
        ASSERT_TRUE(mimi || data.compare(at, 10, "\r\nJohnny\r\n") == 0) << "a post is lost:\n" << data;
        ASSERT_LT(next[node], rounds) << data;
        const std::string r = std::to_string(next[node]++);
        const std::string stored_date = data.substr(at + (mimi ? 8 : 10), 5);
        ASSERT_TRUE(stored_date == day_before.stored || stored_date == day_after.stored) << data;
        if (mimi) {
            expected.push_back({"Mimi", stored_date, "From node two, post " + r, "and its line 2"});
        } else {
            expected.push_back({"Johnny", stored_date, "From node one, post " + r, ""});
        }
        at = board_file(expected).size();
    }
    EXPECT_EQ(data, board_file(expected));
}

// Node one's caller opens the delete dialogue over the board as drawn;
// before the answer node two's caller saves a post, which moves every post
// up one slot. Number 7 is still the post the first caller saw there.
TEST_F(Posting, ADeletionAfterAnotherNodesSaveBlanksThePostTheCallerSaw) {
    add_node2();
    Session& one = door;
    Session two;
    one.start(dir, Line::uart_pty, {"NODE1.CFG"}, 23);
    two.start(dir, Line::uart_pty, {"NODE2.CFG"}, 23);
    ASSERT_TRUE(one.both_show(full_prompt)) << one.caller->screen_text();
    ASSERT_TRUE(two.both_show(full_prompt)) << two.caller->screen_text();

    ASSERT_TRUE(answer_on(one, "D", delete_question)) << one.caller->screen_text();
    ASSERT_TRUE(answer_on(two, "Y", alias_question));
    ASSERT_TRUE(answer_on(two, "\r", " 1:"));
    ASSERT_TRUE(answer_on(two, "Posted meanwhile\r\r", save_question));
    ASSERT_TRUE(answer_on(two, "y", full_prompt));
    EXPECT_EQ(two.caller->row_text(18).rfind(rules(6) + " From: Mimi ", 0), 0u) << two.caller->screen_text();

    ASSERT_TRUE(answer_on(one, "7\r", full_prompt)) << one.caller->screen_text();
    std::vector<Record> expected(full_board.begin() + 1, full_board.end());
    expected[5] = {"", "11-30", "", ""};
    const std::string stored = read("MARQUEL2.DAT");
    const std::size_t newest = board_file(expected).size();
    ASSERT_EQ(stored.compare(0, newest, board_file(expected)), 0) << stored;
    EXPECT_EQ(stored.substr(newest, 8), "\r\nMimi\r\n") << "node two's post is kept:\n" << stored;
    EXPECT_EQ(one.caller->row_text(15), header_row("", "November 30"));
    EXPECT_EQ(one.caller->row_text(19), "Posted meanwhile");
    one.expect_same_window();

    // Once it is gone from the board, its number blanks nothing.
    ASSERT_TRUE(answer_on(two, "D", delete_question));
    ASSERT_TRUE(answer_on(one, "d", delete_question));
    ASSERT_TRUE(answer_on(two, "1\r", full_prompt));
    const std::string after_two = read("MARQUEL2.DAT");
    EXPECT_NE(after_two, stored);
    ASSERT_TRUE(answer_on(one, "1\r", full_prompt));
    EXPECT_EQ(read("MARQUEL2.DAT"), after_two);
    for (Session* s : {&one, &two}) {
        s->caller->type("N");
        EXPECT_EQ(s->exit_code(), 0);
    }
}

// Node one's caller answers Y to the save question and the new board cannot
// be written: both screens say so on one line, the board comes back as it
// was, and the call goes on.
TEST_F(Posting, ASaveThatFailsIsToldOnOneLineAndTheCallGoesOn) {
    const std::string message = "Message NOT Saved!  The board file could not be written.  Hit a key...";
    const struct {
        const char* what;
        std::function<void()> before_exec;
    } cases[] = {
        {"a door directory the door may not write in",
         [] {
             // Root writes anywhere: the door runs as nobody then.
             if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(125);
         }},
        {"writes that fail, as on a full disk",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit bytes{64, 64};
             ::setrlimit(RLIMIT_FSIZE, &bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = names_in();
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        Session s;
        s.start(dir, Line::fossil_socket, {"NODE1.CFG"}, 23, c.before_exec);
        ASSERT_TRUE(s.both_show(full_prompt)) << s.sysop->screen_text();
        ASSERT_TRUE(answer_on(s, "Y", alias_question));
        ASSERT_TRUE(answer_on(s, "\r", " 1:"));
        ASSERT_TRUE(answer_on(s, "Never on the board\r\r", save_question));
        ASSERT_TRUE(answer_on(s, "y", "  Hit a key...")) << s.sysop->screen_text();
        EXPECT_EQ(s.caller->row_text(22), message);
        EXPECT_EQ(s.sysop->row_text(22), message);
        s.expect_same_window();
        ASSERT_TRUE(answer_on(s, "k", full_prompt));
        EXPECT_EQ(s.caller->row_text(0), header_row("Alice", "January 5"));
        EXPECT_EQ(s.caller->row_text(18), header_row("Grace", "November 30"));
        s.expect_same_window();
        EXPECT_EQ(read("MARQUEL2.DAT"), board_file(full_board));
        s.caller->type("N");
        EXPECT_EQ(s.exit_code(), 0);
        fs::permissions(dir, fs::perms::owner_all);
        std::set<std::string> left = names_in();
        left.erase("MARQUEL2.DAT.LCK");
        EXPECT_EQ(left, before) << "nothing of the new board is left";
    }
}

// A node's data file is a symbolic link to a board another directory holds,
// as nodes share one board on Linux: posts and deletions reach that board,
// the link stays, and the lock lies beside the shared file.
TEST_F(Posting, ADataFileThatIsASymbolicLinkIsWrittenThrough) {
    fs::create_directory(dir / "shared");
    fs::rename(dir / "MARQUEL2.DAT", dir / "shared" / "board.dat");
    fs::create_symlink("shared/board.dat", dir / "MARQUEL2.DAT");
    start(Line::uart_pty, {"NODE1.CFG"}, 23);
    ASSERT_TRUE(both_show(full_prompt));
    ASSERT_TRUE(answer("Y", alias_question));
    ASSERT_TRUE(answer("\r", " 1:"));
    ASSERT_TRUE(answer("Through the link\r\r", save_question));
    ASSERT_TRUE(answer("y", full_prompt));
    ASSERT_TRUE(answer("D", delete_question));
    ASSERT_TRUE(answer("1\r", full_prompt));
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);

    EXPECT_TRUE(fs::is_symlink(dir / "MARQUEL2.DAT"));
    std::vector<Record> expected(full_board.begin() + 1, full_board.end());
    expected[0] = {"", "02-14", "", ""};
    const std::string shared = read("shared/board.dat");
    ASSERT_EQ(shared.compare(0, board_file(expected).size(), board_file(expected)), 0) << shared;
    EXPECT_NE(shared.find("\r\nJohnny\r\n", board_file(expected).size()), std::string::npos) << shared;
    EXPECT_EQ(names_in("shared"), (std::set<std::string>{"board.dat", "board.dat.LCK"})) << "MARQUEL2.TMP became it";
    EXPECT_FALSE(fs::exists(dir / "MARQUEL2.DAT.LCK"));
    EXPECT_FALSE(fs::exists(dir / "MARQUEL2.TMP"));
}

// 35 lines, each ended by CR LF; every record blank but for its date, one
// of the board's first posts, or a whole post typed in `killed_mid_dialogue`.
bool complete_board(const std::string& data, const Today& day, std::string& why) {
    std::vector<std::string> lines;
    if (!test::board_file_lines(data, lines, why)) return false;
    for (std::size_t r = 0; r < 7; ++r) {
        const Record got = {lines[5 * r + 1], lines[5 * r + 2], lines[5 * r + 3], lines[5 * r + 4]};
        const bool blanked = lines[5 * r].empty() && got.name.empty() && got.line1.empty() && got.line2.empty();
        bool known = false;
        for (const Record& k : full_board) {
            known = known || (got.name == k.name && got.date == k.date && got.line1 == k.line1 && got.line2 == k.line2);
        }
        const bool typed = got.name == "Johnny" && got.date == day.stored && got.line1.rfind("post ", 0) == 0 &&
                           got.line2 == "line two " + got.line1.substr(5);
        if (!lines[5 * r].empty() || !(blanked || known || typed)) {
            why = "record " + std::to_string(r + 1) + " is torn";
            return false;
        }
    }
    return true;
}

// A door killed at random moments while its caller saves and deletes posts
// leaves a complete board every time, and the next door carries on.
TEST_F(Posting, KilledWhileSavingAndDeletingTheFileIsAlwaysACompleteBoard) {
    const Today day = today();
    // Two new posts and two deletions, typed ahead in one go.
    auto script = [](int round) {
        std::string keys;
        for (int k = 0; k < 2; ++k) {
            const std::string n = std::to_string(round) + "." + std::to_string(k);
            keys += "Y\rpost " + n + "\rline two " + n + "\ry" + "d" + std::to_string((round + 3 * k) % 7 + 1) + "\r";
        }
        return keys;
    };
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };

    std::size_t script_output = 0;  // what the caller receives for a whole script
    std::mt19937 rng(20261222);
    int changed = 0;
    for (int round = 0; round < 12; ++round) {
        Session s;
        s.start(dir, Line::uart_pty, {"NODE1.CFG"}, 23);
        ASSERT_TRUE(s.wait_for([&] { return count(s.caller->received(), full_prompt) == 1; }));
        const std::string before = read("MARQUEL2.DAT");
        const std::size_t start = s.caller->received().size();
        s.caller->type(script(round));
        // Round 0 runs to its end; later ones are killed once the caller
        // has seen a random share of that output (or the script's end).
        const std::size_t seen = round == 0 ? SIZE_MAX : start + rng() % script_output;
        ASSERT_TRUE(s.wait_for([&] {
            return s.caller->received().size() >= seen || count(s.caller->received(), full_prompt) == 5;
        }));
        if (round == 0) script_output = s.caller->received().size() - start;
        ::kill(s.sysop->child(), SIGKILL);
        EXPECT_EQ(s.sysop->wait_exit(wait_ms), 128 + SIGKILL);
        const std::string data = read("MARQUEL2.DAT");
        std::string why;
        ASSERT_TRUE(complete_board(data, day, why)) << "round " << round << ": " << why << "\n" << data;
        if (round > 0 && data != before) ++changed;
    }
    EXPECT_GT(changed, 0) << "no kill came after a rewrite";

    // A killed door's lock went with it, and what the killed doors were
    // writing is gone once the next door has saved.
    start(Line::uart_pty, {"NODE1.CFG"}, 23);
    ASSERT_TRUE(both_show(full_prompt));
    ASSERT_TRUE(answer("Y\rpost after\rline two after\r", save_question));
    ASSERT_TRUE(answer("y", full_prompt));
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);
    for (const std::string& name : names_in()) {
        EXPECT_FALSE(name.rfind(".mq", 0) == 0) << name;
    }
}

}  // namespace
