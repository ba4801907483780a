// The message data file: creation, reading, saving, and saving safely.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "door/board/board.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "tests/support/test_machine.h"

namespace {

struct Rec {
    std::string name, date, line1, line2, separator;
};

std::string record(const Rec& r) {
    return r.separator + "\r\n" + r.name + "\r\n" + r.date + "\r\n" + r.line1 + "\r\n" + r.line2 + "\r\n";
}

std::string board_file(const std::vector<Rec>& records) {
    std::string out;
    for (const Rec& r : records) out += record(r);
    return out;
}

Rec numbered(const std::string& tag, int n) {
    const std::string s = std::to_string(n);
    return {tag + s, "01-0" + s, tag + " line one " + s, tag + " line two " + s, ""};
}

std::vector<Rec> full_board(const std::string& tag) {
    std::vector<Rec> out;
    for (int i = 1; i <= 7; ++i) out.push_back(numbered(tag, i));
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class BoardDataTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        call_reset();
        door_config = DoorConfig{};
        board_posts = {};
        set_text(door_config.data_file, "MARQUEL2.DAT");
    }
    bool save(const Rec& r) { return board_save_with(r.name, r.date, r.line1, r.line2); }
    void expect_posts(const std::vector<Rec>& want) {
        ASSERT_EQ(want.size(), board_posts.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(board_posts[i].name, want[i].name);
            EXPECT_EQ(board_posts[i].date, want[i].date);
            EXPECT_EQ(board_posts[i].line1, want[i].line1);
            EXPECT_EQ(board_posts[i].line2, want[i].line2);
        }
    }
    // Every file in the scratch directory but the lock file.
    std::set<std::string> files_here() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.size() < 4 || name.substr(name.size() - 4) != ".LCK") names.insert(name);
        }
        return names;
    }
};

const std::vector<Rec> empty_board(7);

TEST_F(BoardDataTest, AMissingFileIsCreatedWith48EmptyLinesAndReadsAsSevenEmptyPosts) {
    board_posts[3].name[0] = 'x';
    board_load();
    EXPECT_EQ(read_file("MARQUEL2.DAT"), repeat("\r\n", 48));
    expect_posts(empty_board);
}

TEST_F(BoardDataTest, ADataFileWithAPathIsCreatedInTheDirectoryFoundIgnoringCase) {
    std::filesystem::create_directories(dir / "data");
    set_text(door_config.data_file, "DATA\\POSTS.DAT");
    board_load();
    EXPECT_EQ(read_file("data/POSTS.DAT"), repeat("\r\n", 48));
    ASSERT_TRUE(save({"Ann", "12-22", "hi", "there", ""}));
    EXPECT_EQ(read_file("data/POSTS.DAT"), repeat("\r\n", 30) + record({"Ann", "12-22", "hi", "there", ""}));
    // The new file was made beside the old one and nothing else is left.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "data")) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"POSTS.DAT", "POSTS.DAT.LCK"}));
}

TEST_F(BoardDataTest, TheFirstSaveGivesThirtyFiveLinesWithTheNewPostLast) {
    board_load();
    const Rec post{"Jane Doe", "12-22", "^FHello", "World", ""};
    ASSERT_TRUE(save(post));
    EXPECT_EQ(read_file("MARQUEL2.DAT"), repeat("\r\n", 30) + record(post));
    std::vector<Rec> want(6);
    want.push_back(post);
    expect_posts(want);
    EXPECT_EQ(files_here(), std::set<std::string>{"MARQUEL2.DAT"});
}

TEST_F(BoardDataTest, EightSavesPushOutEveryStartingPost) {
    write_file("MARQUEL2.DAT", board_file(full_board("Old")));
    board_load();
    expect_posts(full_board("Old"));
    std::vector<Rec> saved;
    for (int i = 1; i <= 8; ++i) {
        saved.push_back(numbered("New", i));
        ASSERT_TRUE(save(saved.back()));
    }
    const std::vector<Rec> last_seven(saved.begin() + 1, saved.end());
    EXPECT_EQ(read_file("MARQUEL2.DAT"), board_file(last_seven));
    board_load();
    expect_posts(last_seven);
}

TEST_F(BoardDataTest, ALongNameIsKeptUntilTheNextRewriteStoresItsFirst19Characters) {
    board_load();
    const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    ASSERT_TRUE(save({name25, "03-04", "a", "b", ""}));
    EXPECT_EQ(read_file("MARQUEL2.DAT"), repeat("\r\n", 30) + record({name25, "03-04", "a", "b", ""}));
    board_load();
    EXPECT_STREQ(board_posts[6].name, "ABCDEFGHIJKLMNOPQRS");
    ASSERT_TRUE(save({"Next", "03-05", "c", "d", ""}));
    EXPECT_EQ(read_file("MARQUEL2.DAT"), repeat("\r\n", 25) + record({"ABCDEFGHIJKLMNOPQRS", "03-04", "a", "b", ""}) +
                                             record({"Next", "03-05", "c", "d", ""}));
}

TEST_F(BoardDataTest, AHandEditedFileIsReadAsThePostsAndCleanedAtTheNextRewrite) {
    std::vector<Rec> file = full_board("P");
    file[0].separator = "text on a separator";
    file[1].date = "2026-12-22";                 // 8 characters are kept
    file[2].line1 = std::string(100, 'L');       // longer than the format's 79
    file[3].name = "";
    std::string bytes = board_file(file);
    for (int i = 36; i <= 50; ++i) bytes += "extra line " + std::to_string(i) + "\r\n";
    write_file("MARQUEL2.DAT", bytes);

    board_load();
    std::vector<Rec> want = file;
    want[1].date = "2026-12-";
    want[2].line1 = std::string(79, 'L');
    expect_posts(want);

    const Rec post{"Z", "12-31", "z1", "z2", ""};
    ASSERT_TRUE(save(post));
    std::vector<Rec> rewritten(want.begin() + 1, want.end());
    for (Rec& r : rewritten) r.separator = "";
    rewritten.push_back(post);
    EXPECT_EQ(read_file("MARQUEL2.DAT"), board_file(rewritten));
}

TEST_F(BoardDataTest, AShortFileReadsItsMissingLinesAsEmpty) {
    const std::vector<Rec> two = {numbered("S", 1), numbered("S", 2)};
    // The last line has no line end; a lone LF ends a line too.
    std::string bytes = board_file(two) + "\nthird\n01-03";
    write_file("MARQUEL2.DAT", bytes);
    board_load();
    std::vector<Rec> want = two;
    want.push_back({"third", "01-03", "", "", ""});
    want.resize(7);
    expect_posts(want);
    const Rec post{"N", "01-04", "n1", "n2", ""};
    ASSERT_TRUE(save(post));
    std::vector<Rec> rewritten(want.begin() + 1, want.end());
    rewritten.push_back(post);
    EXPECT_EQ(read_file("MARQUEL2.DAT"), board_file(rewritten));
}

TEST_F(BoardDataTest, CtrlZEndsTheFile) {
    std::vector<Rec> file = full_board("C");
    write_file("MARQUEL2.DAT", record(file[0]) + "\x1A" + record(file[1]));
    board_load();
    std::vector<Rec> want = {file[0]};
    want.resize(7);
    expect_posts(want);
}

TEST_F(BoardDataTest, AFileThatCanBeNeitherOpenedNorCreatedEndsWithCode99AndNoMessage) {
    std::filesystem::create_directories(dir / "ISDIR.DAT");
    for (const char* name : {"NODIR\\POSTS.DAT", "ISDIR.DAT"}) {
        SCOPED_TRACE(name);
        set_text(door_config.data_file, name);
        const test::ChildResult r = test::run_in_child([] { board_load(); });
        EXPECT_EQ(r.exit_code, 99);
        EXPECT_EQ(r.output, "");
    }
    EXPECT_FALSE(exists("NODIR"));
}

TEST_F(BoardDataTest, ASaveKeepsAPostAnotherNodeSavedSinceTheBoardWasRead) {
    write_file("MARQUEL2.DAT", board_file(full_board("A")));
    board_load();
    // Another node pushes out A1 and adds its own post meanwhile.
    const std::vector<Rec> first = full_board("A");
    std::vector<Rec> other(first.begin() + 1, first.end());
    other.push_back({"Other", "05-05", "from node 2", "", ""});
    write_file("MARQUEL2.DAT", board_file(other));

    const Rec mine{"Mine", "05-06", "from node 1", "", ""};
    ASSERT_TRUE(save(mine));
    std::vector<Rec> want(other.begin() + 1, other.end());
    want.push_back(mine);
    EXPECT_EQ(read_file("MARQUEL2.DAT"), board_file(want));
    expect_posts(want);
}

TEST_F(BoardDataTest, ASaveThatCannotBeWrittenLeavesTheOldFileAsItWas) {
    const std::string old = board_file(full_board("Keep"));
    write_file("MARQUEL2.DAT", old);
    board_load();
    const test::ChildResult r = test::run_in_child([] {
        // Files may not grow past 64 bytes: the new board cannot be written.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = board_save_with("Lost", "01-01", "never", "written");
        std::_Exit(saved ? 2 : 0);
    });
    EXPECT_EQ(r.exit_code, 0) << "the save did not report its failure";
    EXPECT_EQ(read_file("MARQUEL2.DAT"), old);
    EXPECT_EQ(files_here(), std::set<std::string>{"MARQUEL2.DAT"});
}

// Nodes share one board through symbolic links to it, as links are made on
// Linux: saves rewrite the file the link names, the link stays, and the
// lock lies beside the shared file.
TEST_F(BoardDataTest, ThroughASymbolicLinkASaveRewritesTheFileItNames) {
    const struct {
        const char* what;
        std::string link_to;   // from node/MARQUEL2.DAT
        const char* shared;    // the file it ends at
        bool board_exists;
    } cases[] = {
        {"absolute", (dir / "shared" / "board.dat").string(), "shared/board.dat", true},
        {"relative", "../shared/board.dat", "shared/board.dat", true},
        {"to another link", "../other/link.dat", "shared/board.dat", true},
        {"to a board not made yet", "../shared/new.dat", "shared/new.dat", false},
    };
    std::filesystem::create_directories(dir / "other");
    std::filesystem::create_symlink("../shared/board.dat", dir / "other" / "link.dat");
    set_text(door_config.data_file, "NODE\\MARQUEL2.DAT");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "node");
        std::filesystem::remove_all(dir / "shared");
        std::filesystem::create_directories(dir / "node");
        if (c.board_exists) write_file(c.shared, board_file(full_board("S")));
        else std::filesystem::create_directories(dir / "shared");
        std::filesystem::create_symlink(c.link_to, dir / "node" / "MARQUEL2.DAT");

        board_load();
        expect_posts(c.board_exists ? full_board("S") : empty_board);
        const Rec post{"Linked", "07-07", "through", "the link", ""};
        ASSERT_TRUE(save(post));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "node" / "MARQUEL2.DAT"));
        const std::vector<Rec> before = c.board_exists ? full_board("S") : empty_board;
        std::vector<Rec> want(before.begin() + 1, before.end());
        want.push_back(post);
        EXPECT_EQ(read_file(c.shared), board_file(want));
        EXPECT_TRUE(exists(std::string(c.shared) + ".LCK"));
        std::set<std::string> node;
        for (const auto& e : std::filesystem::directory_iterator(dir / "node")) node.insert(e.path().filename());
        EXPECT_EQ(node, std::set<std::string>{"MARQUEL2.DAT"});
    }
}

// Two doors save posts into one data file at the same moment.
class SharedBoardTest : public BoardDataTest {
protected:
    // Forks one child per tag; each waits for the start signal and saves
    // `count` posts. Returns false when any child failed.
    // `data_files`, when given, names each child's data file.
    bool save_concurrently(const std::vector<std::string>& tags, int count,
                           const std::vector<std::string>& data_files = {}) {
        int start[2];
        if (::pipe(start) != 0) return false;
        std::vector<pid_t> children;
        for (std::size_t child = 0; child < tags.size(); ++child) {
            const std::string& tag = tags[child];
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(start[1]);
                if (!data_files.empty()) set_text(door_config.data_file, data_files[child]);
                char go = 0;
                if (::read(start[0], &go, 1) != 1) std::_Exit(3);
                for (int i = 1; i <= count; ++i) {
                    const Rec r = numbered(tag, i);
                    if (!board_save_with(r.name, r.date, r.line1, r.line2)) std::_Exit(1);
                }
                std::_Exit(0);
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        const std::string go(tags.size(), 'g');
        const bool started = ::write(start[1], go.data(), go.size()) == static_cast<ssize_t>(go.size());
        ::close(start[1]);
        bool ok = started;
        for (const pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return ok;
    }
};

TEST_F(SharedBoardTest, PostsSavedAtOnceByTwoDoorsAreAllKept) {
    write_file("MARQUEL2.DAT", board_file(full_board("Old")));
    board_load();
    ASSERT_TRUE(save_concurrently({"A", "B"}, 3));
    board_load();
    // Six saves leave the newest starting post on top and all six new
    // posts below it, each door's in the order it saved them.
    EXPECT_STREQ(board_posts[0].name, "Old7");
    std::vector<std::string> a, b;
    for (int i = 1; i < 7; ++i) {
        const std::string name = board_posts[i].name;
        (name[0] == 'A' ? a : b).push_back(name);
    }
    EXPECT_EQ(a, (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(b, (std::vector<std::string>{"B1", "B2", "B3"}));
    EXPECT_EQ(files_here(), std::set<std::string>{"MARQUEL2.DAT"});
}

// After `count` saves by each of doors A and B: a door's posts on the board
// must be the last ones it saved, in order, and together fill all seven
// slots; a lost save shows as a gap.
void expect_last_saves(int count) {
    std::vector<int> a, b;
    for (const Post& p : board_posts) {
        const std::string name = p.name;
        ASSERT_FALSE(name.empty());
        (name[0] == 'A' ? a : b).push_back(std::stoi(name.substr(1)));
    }
    for (const std::vector<int>* seq : {&a, &b}) {
        for (std::size_t i = 0; i < seq->size(); ++i) {
            EXPECT_EQ((*seq)[i], count - static_cast<int>(seq->size() - 1 - i));
        }
    }
}

TEST_F(SharedBoardTest, TwoNodesSharingOneBoardThroughLinksLoseNoSave) {
    write_file("shared/board.dat", board_file(full_board("Old")));
    for (const char* node : {"node1", "node2"}) {
        std::filesystem::create_directories(dir / node);
        std::filesystem::create_symlink("../shared/board.dat", dir / node / "MARQUEL2.DAT");
    }
    constexpr int count = 50;
    ASSERT_TRUE(save_concurrently({"A", "B"}, count, {"NODE1\\MARQUEL2.DAT", "NODE2\\MARQUEL2.DAT"}));
    for (const char* node : {"node1", "node2"}) EXPECT_TRUE(std::filesystem::is_symlink(dir / node / "MARQUEL2.DAT"));
    set_text(door_config.data_file, "SHARED\\BOARD.DAT");
    board_load();
    expect_last_saves(count);
}

TEST_F(SharedBoardTest, ManySavesAtOnceLeaveTheLastSevenOfEachDoorsSequence) {
    board_load();
    constexpr int count = 100;
    ASSERT_TRUE(save_concurrently({"A", "B"}, count));
    board_load();
    expect_last_saves(count);
    std::string bytes = read_file("MARQUEL2.DAT");
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 35);
    EXPECT_EQ(files_here(), std::set<std::string>{"MARQUEL2.DAT"});
}

}  // namespace
