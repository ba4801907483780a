// Replacing a file in one step: where the new file lies while it is
// written, links followed, and what writers that died leave behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/file_replacement.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Writes all of `text` to the replacement's descriptor.
bool put(const pc::Replacement& r, std::string_view text) {
    return ::write(r.handle, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

class FileReplacement : public test::MachineTest {
protected:
    std::set<std::string> names_in(const std::string& relative) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / relative)) names.insert(e.path().filename().string());
        return names;
    }
    // Writes `text` into a new replacement for `path` and puts it in place.
    bool replace(const std::string& path, const std::string& text, host::Unnamed unnamed) {
        pc::Replacement r;
        if (!host::replacement_open(path, {}, r, unnamed)) return false;
        const bool placed = put(r, text) && host::replacement_put_in_place(r);
        ::close(r.handle);
        return placed;
    }
};

TEST_F(FileReplacement, TheNewFileIsUnseenUnlessItHasANameAndTakesThePlaceOfTheOld) {
    for (const host::Unnamed unnamed : {host::Unnamed::when_supported, host::Unnamed::never}) {
        SCOPED_TRACE(unnamed == host::Unnamed::never ? "named" : "unnamed where supported");
        write_file("board/posts.dat", "old");
        pc::Replacement r;
        ASSERT_TRUE(host::replacement_open("board/posts.dat", {}, r, unnamed));
        ASSERT_GE(r.handle, 0);
        EXPECT_EQ(r.target, "board/posts.dat");
        if (unnamed == host::Unnamed::never) {
            EXPECT_FALSE(r.name.empty());
        }
        // A name it has lies beside its target; none is there without one.
        const std::set<std::string> while_written = names_in("board");
        EXPECT_EQ(while_written.size(), r.name.empty() ? 1u : 2u);
        if (!r.name.empty()) {
            EXPECT_EQ(fs::path(r.name).parent_path(), "board");
            EXPECT_TRUE(while_written.count(fs::path(r.name).filename().string()));
        }
        put(r, "new");
        EXPECT_EQ(read_file("board/posts.dat"), "old");
        ASSERT_TRUE(host::replacement_put_in_place(r));
        ::close(r.handle);
        EXPECT_EQ(read_file("board/posts.dat"), "new");
        EXPECT_EQ(names_in("board"), std::set<std::string>{"posts.dat"});
    }
}

TEST_F(FileReplacement, ThroughSymbolicLinksTheFileTheyNameIsReplacedAndTheLinksStay) {
    write_file("shared/board.dat", "old");
    fs::create_directories(dir / "node1");
    fs::create_directories(dir / "node2");
    fs::create_symlink(dir / "shared" / "board.dat", dir / "node1" / "absolute.dat");
    fs::create_symlink("../shared/board.dat", dir / "node1" / "relative.dat");
    fs::create_symlink("../node1/relative.dat", dir / "node2" / "chained.dat");
    fs::create_symlink("../shared/later.dat", dir / "node1" / "dangling.dat");
    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        {"node1/absolute.dat", "shared/board.dat"},
        {"node1/relative.dat", "shared/board.dat"},
        {"node2/chained.dat", "shared/board.dat"},
        {"node1/dangling.dat", "shared/later.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_TRUE(fs::equivalent(fs::absolute(host::link_target(c.link)).parent_path(),
                                   dir / fs::path(c.target).parent_path()));
        EXPECT_EQ(fs::path(host::link_target(c.link)).filename(), fs::path(c.target).filename());
        for (const host::Unnamed unnamed : {host::Unnamed::when_supported, host::Unnamed::never}) {
            const std::string text = std::string("by ") + c.link + (unnamed == host::Unnamed::never ? " named" : "");
            ASSERT_TRUE(replace(c.link, text, unnamed));
            EXPECT_TRUE(fs::is_symlink(dir / c.link));
            EXPECT_EQ(read_file(c.target), text);
        }
    }
    EXPECT_EQ(names_in("shared"), (std::set<std::string>{"board.dat", "later.dat"}));
    EXPECT_EQ(names_in("node1"), (std::set<std::string>{"absolute.dat", "relative.dat", "dangling.dat"}));
    EXPECT_EQ(host::link_target("shared/board.dat"), "shared/board.dat");
}

TEST_F(FileReplacement, AFileWithANameGivenIsWrittenThereAndRenamedIntoPlace) {
    write_file("shared/board.dat", "old");
    fs::create_directories(dir / "node1");
    fs::create_symlink("../shared/board.dat", dir / "node1" / "board.dat");
    pc::Replacement r;
    ASSERT_TRUE(host::replacement_open("node1/board.dat", "MARQUEL2.TMP", r));
    EXPECT_EQ(r.name, "node1/../shared/MARQUEL2.TMP");
    put(r, "new");
    EXPECT_EQ(read_file("shared/MARQUEL2.TMP"), "new");
    ASSERT_TRUE(host::replacement_put_in_place(r));
    ::close(r.handle);
    EXPECT_EQ(read_file("shared/board.dat"), "new");
    EXPECT_EQ(names_in("shared"), std::set<std::string>{"board.dat"});
}

// Files that writers left: only those whose writer is gone are removed, and
// only files named as replacements are.
TEST_F(FileReplacement, TheNextWriterRemovesTheFilesOfDeadWritersOnly) {
    write_file("board.dat", "old");
    // A writer killed before putting its file in place.
    const pid_t pid = ::fork();
    if (pid == 0) {
        pc::Replacement r;
        if (!host::replacement_open("board.dat", {}, r, host::Unnamed::never)) std::_Exit(1);
        put(r, "half");
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // One an older door left, and one a live writer holds.
    write_file(".mq123456.new", "stale");
    write_file(".mq777.new", "being written");
    const int held = ::open((dir / ".mq777.new").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const char* other : {".mqabc.new", ".mq1.old", "mq2.new", "notes.txt"}) write_file(other, "mine");
    EXPECT_EQ(names_in(".").size(), 8u) << "the killed writer's file is there";

    ASSERT_TRUE(replace("board.dat", "new", host::Unnamed::when_supported));
    EXPECT_EQ(names_in("."), (std::set<std::string>{"board.dat", ".mq777.new", ".mqabc.new", ".mq1.old", "mq2.new",
                                                    "notes.txt"}));
    ::close(held);
    host::remove_dead_replacements(dir.string());
    EXPECT_FALSE(exists(".mq777.new")) << "its writer let go";
    EXPECT_EQ(read_file("board.dat"), "new");
}

TEST_F(FileReplacement, TheReplacedFileKeepsItsPermissions) {
    write_file("board.dat", "old");
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    fs::permissions(dir / "board.dat", shared);
    for (const host::Unnamed unnamed : {host::Unnamed::when_supported, host::Unnamed::never}) {
        ASSERT_TRUE(replace("board.dat", "new", unnamed));
        EXPECT_EQ(fs::status(dir / "board.dat").permissions() & fs::perms::all, shared);
    }
}

TEST_F(FileReplacement, WhereNoFileCanBeMadeNothingIsOpenedOrChanged) {
    write_file("board.dat", "old");
    pc::Replacement r;
    EXPECT_FALSE(host::replacement_open("nodir/board.dat", {}, r));
    EXPECT_FALSE(host::replacement_open("nodir/board.dat", {}, r, host::Unnamed::never));
    EXPECT_FALSE(host::replacement_open("nodir/board.dat", "MARQUEL2.TMP", r));
    EXPECT_EQ(r.handle, -1);
    // The target's place taken by a directory: the rename fails. A name the
    // file was given only for the rename goes with it; one it had is left
    // to the writer, who discards the file.
    fs::create_directories(dir / "isdir" / "inside");
    for (const host::Unnamed unnamed : {host::Unnamed::when_supported, host::Unnamed::never}) {
        ASSERT_TRUE(host::replacement_open("isdir", {}, r, unnamed));
        const std::string name = r.name;
        EXPECT_FALSE(host::replacement_put_in_place(r));
        ::close(r.handle);
        EXPECT_EQ(names_in(".").size(), name.empty() ? 2u : 3u);
        if (!name.empty()) ::unlink(name.c_str());
    }
    EXPECT_TRUE(fs::is_directory(dir / "isdir" / "inside"));
    EXPECT_EQ(names_in("."), (std::set<std::string>{"board.dat", "isdir"}));
}

}  // namespace
