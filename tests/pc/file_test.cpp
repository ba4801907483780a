/*
 * Runs the same file tests against two stores, a temporary directory on the host and files held in
 * memory, and then checks locks and permissions on disk alone. The fixture picks the store in
 * SetUp, before a test writes its first file. A test usually lays down raw bytes with the
 * fixture's helpers, works on them through the pc calls under DOS-style names, and reads the raw
 * bytes back. That way line-end translation, lookup by case and the moment a change becomes
 * visible can be checked from outside the code under test.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/file.h"
#include "tests/support/test_machine.h"

namespace {

// The run-time's files behave alike on the host's disk and in memory.
enum class Store { disk, memory };

class Files : public test::MachineTest, public ::testing::WithParamInterface<Store> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Has to follow the base SetUp and come before any file is written, or the files would
        // land in the other store.
        if (GetParam() == Store::memory) use_memory_files();
    }
    // On disk the order is whatever the directory iterator yields, so a test that expects several
    // names must not rely on it.
    std::vector<std::string> names_in(const std::string& relative) {
        if (memory_files) return memory_files->names_in(relative);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / relative)) names.push_back(e.path().filename());
        return names;
    }
    // Reads to the end through a buffer of the given size. One character goes to the terminator,
    // so an entry holds at most size - 1 characters and a longer line comes back in pieces.
    std::vector<std::string> lines_of(const std::string& name, int size = 256) {
        std::vector<std::string> out;
        pc::File f = pc::File::open(name, pc::OpenMode::read_text);
        // An ASSERT cannot be used in a function that returns a value, so a failed open is
        // recorded and the code goes on.
        EXPECT_TRUE(f.is_open());
        std::vector<char> buffer(static_cast<std::size_t>(size));
        while (f.gets(buffer.data(), size)) out.emplace_back(buffer.data());
        return out;
    }
};

TEST_P(Files, TextReadTakesCrLfOrLfAsOneLineEndAndStopsAtCtrlZ) {
    struct Case { const char* name; std::string bytes; std::vector<std::string> lines; };
    // A CR is dropped only directly before an LF, so "a\rb" keeps its own. Ctrl-Z ends the text
    // and "two" behind it is never seen. A last line without a line end is returned without "\n",
    // and an empty file gives no lines at all.
    const Case cases[] = {
        {"crlf", "one\r\ntwo\r\n", {"one\n", "two\n"}},
        {"lf", "one\ntwo\n", {"one\n", "two\n"}},
        {"mixed", "one\r\ntwo\nthree\r\n", {"one\n", "two\n", "three\n"}},
        {"no final line end", "one\r\nlast", {"one\n", "last"}},
        {"ctrl-z", "one\r\n\x1Atwo\r\n", {"one\n"}},
        {"lone cr stays", "a\rb\r\n", {"a\rb\n"}},
        {"empty lines", "\r\n\r\n\n", {"\n", "\n", "\n"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("t.txt", c.bytes);
        // Written in lower case and opened in upper case, so each row also depends on lookup
        // ignoring case.
        EXPECT_EQ(lines_of("T.TXT"), c.lines);
    }
}

TEST_P(Files, BoundedLineReadSplitsLongLines) {
    write_file("long.txt", std::string(10, 'a') + "\r\nb\r\n");
    // With 5 bytes a read takes 4 characters: ten a's give 4, 4 and 2, and the last piece has room
    // for the line end. The next line starts afresh.
    EXPECT_EQ(lines_of("long.txt", 5), (std::vector<std::string>{"aaaa", "aaaa", "aa\n", "b\n"}));
}

TEST_P(Files, TextWriteAndAppendUseCrLf) {
    {
        pc::File f = pc::File::open("OUT.TXT", pc::OpenMode::write_text);
        ASSERT_TRUE(f.is_open());
        // No line end is added after the text, so the number printed next continues the same line
        // as "b42".
        f.puts("a\n\nb");
        f.printf("%d\n", 42);
        ASSERT_TRUE(f.close());
    }
    EXPECT_EQ(read_file("OUT.TXT"), "a\r\n\r\nb42\r\n");
    {
        // Not closed by hand: the end of the block destroys the file, which has to write out what
        // is buffered before the bytes are read back.
        pc::File f = pc::File::open("out.txt", pc::OpenMode::append_text);
        ASSERT_TRUE(f.is_open());
        f.puts("c\n");
    }
    EXPECT_EQ(read_file("OUT.TXT"), "a\r\n\r\nb42\r\nc\r\n") << "appended to the existing file, found by any case";
}

TEST_P(Files, BinaryModeIsRaw) {
    // The length is given because the first byte is zero; without it the string would come out
    // empty.
    const std::string bytes("\x00\r\n\x1A\xFF", 5);
    {
        pc::File f = pc::File::open("B.BIN", pc::OpenMode::write_binary);
        ASSERT_EQ(f.write(bytes.data(), bytes.size()), bytes.size());
    }
    EXPECT_EQ(read_file("B.BIN"), bytes);
    pc::File f = pc::File::open("B.BIN", pc::OpenMode::read_binary);
    char back[8] = {};
    // Eight bytes are asked for and five exist, so the count is what tells the caller where the
    // data ends. The Ctrl-Z inside does not stop a binary read.
    EXPECT_EQ(f.read(back, sizeof back), 5u);
    EXPECT_EQ(std::string(back, 5), bytes);
}

TEST_P(Files, ExistenceRemoveRename) {
    write_file("data.dat", "x");
    EXPECT_TRUE(pc::file_exists("DATA.DAT"));
    EXPECT_FALSE(pc::file_exists("NONE.DAT"));
    make_dir("sub");
    EXPECT_FALSE(pc::file_exists("SUB")) << "a directory is not a file";

    write_file("other.dat", "y");
    // The target exists, so the rename is refused and the source must still be there for the next
    // one.
    EXPECT_FALSE(pc::file_rename("DATA.DAT", "OTHER.DAT")) << "DOS rename never replaces";
    EXPECT_TRUE(pc::file_rename("DATA.DAT", "NEW.DAT"));
    EXPECT_TRUE(exists("NEW.DAT"));
    EXPECT_FALSE(exists("data.dat"));

    EXPECT_TRUE(pc::file_remove("new.dat"));
    // The first removal took the file away, so a second one reports failure.
    EXPECT_FALSE(pc::file_remove("new.dat"));
}

TEST_P(Files, OpeningMissingOrUnwritableFilesFails) {
    EXPECT_FALSE(pc::File::open("MISSING.TXT", pc::OpenMode::read_text).is_open());
    // Opening for writing creates a file but not the directory it would be in.
    EXPECT_FALSE(pc::File::open("NODIR\\X.TXT", pc::OpenMode::write_text).is_open());
    make_dir("adir");
    EXPECT_FALSE(pc::File::open("ADIR", pc::OpenMode::read_text).is_open());
}

// New contents go to a second file in the same directory, and the old file keeps its bytes until
// replace puts the new one under its name. The order is write, sync, replace; replace also closes
// the file.
TEST_P(Files, CreateBesideThenReplaceSwapsInOneStep) {
    make_dir("posts");
    write_file("posts/board.dat", "old\r\n");
    pc::File f = pc::File::create_beside("POSTS\\BOARD.DAT", pc::OpenMode::write_text);
    ASSERT_TRUE(f.is_open());
    f.puts("new\n");
    ASSERT_TRUE(f.sync());
    EXPECT_EQ(read_file("posts/board.dat"), "old\r\n") << "untouched until the replace";
    ASSERT_TRUE(f.replace());
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(read_file("posts/board.dat"), "new\r\n");
    // No helper file is left over, and the entry keeps the lower-case name of the old file though
    // it was asked for in upper case.
    EXPECT_EQ(names_in("posts"), std::vector<std::string>{"board.dat"});
    EXPECT_FALSE(f.replace()) << "once only";
    f.discard();
    EXPECT_EQ(read_file("posts/board.dat"), "new\r\n") << "a replacement put in place is no longer discarded";
}

// A name is looked up as written first, then ignoring case; two entries
// that differ only in case leave it unanswered.
TEST_P(Files, NamesAreFoundIgnoringCaseExactMatchFirst) {
    write_file("Board.dat", "mixed");
    // On disk this needs a host file system that tells case apart; otherwise the second write
    // would land in the first file.
    write_file("BOARD.DAT", "upper");
    write_file("sub/Notes.txt", "notes");
    const struct {
        const char* name;
        const char* bytes;  // nullptr: it cannot be opened
    } cases[] = {
        {"Board.dat", "mixed"},
        {"BOARD.DAT", "upper"},
        {"board.dat", nullptr},
        {"SUB\\NOTES.TXT", "notes"},
        {"sub/notes.TXT", "notes"},
        {".\\SUB\\..\\sub\\notes.txt", "notes"},
        {"SUB\\MISSING.TXT", nullptr},
        {"NOSUB\\NOTES.TXT", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc::File f = pc::File::open(c.name, pc::OpenMode::read_binary);
        ASSERT_EQ(f.is_open(), c.bytes != nullptr);
        // Rows that must not open are finished here, since there is nothing to read.
        if (c.bytes == nullptr) continue;
        char buffer[16] = {};
        const std::size_t n = f.read(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, n), c.bytes);
    }
    ASSERT_TRUE(pc::dos_change_dir("SUB"));
    EXPECT_TRUE(pc::file_exists("NOTES.TXT")) << "a name without a directory is in the current one";
    pc::File made = pc::File::open("New.Txt", pc::OpenMode::write_binary);
    ASSERT_TRUE(made.is_open());
    made.puts("x");
    EXPECT_TRUE(made.close());
    EXPECT_EQ(read_file("sub/New.Txt"), "x") << "a created file keeps the case it was given";
}

// The generator ends each test's name in Disk or Memory, so a failure shows which store it came
// from.
INSTANTIATE_TEST_SUITE_P(Stores, Files, ::testing::Values(Store::disk, Store::memory),
                         [](const ::testing::TestParamInfo<Store>& info) {
                             return info.param == Store::disk ? "Disk" : "Memory";
                         });

// Locks and permissions are the host's own.
using FilesOnDisk = test::MachineTest;

TEST_F(FilesOnDisk, LockIsExclusiveBetweenProcesses) {
    const auto lock_path = dir / "board.lck";
    pc::FileLock held("board.lck");
    ASSERT_TRUE(held.held());
    EXPECT_TRUE(std::filesystem::exists(lock_path));
    // A child that only tries (the pc lock blocks) must find it taken.
    const test::ChildResult r = test::run_in_child([&] {
        // A flock belongs to the open file description, so the child opens the file anew to
        // compete for it; a descriptor shared with the holder would be granted the lock.
        const int fd = ::open(lock_path.c_str(), O_RDWR);
        // LOCK_NB makes the attempt return at once instead of blocking. _Exit leaves without
        // running the destructors and exit handlers of the test program.
        std::_Exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 7);
    });
    EXPECT_EQ(r.exit_code, 7);
}

}  // namespace

namespace {

TEST_F(FilesOnDisk, ReplaceKeepsThePermissionsOfTheReplacedFile) {
    write_file("board.dat", "old\r\n");
    // Group write is set by hand because a common umask takes it from new files, so a replacement
    // with default permissions would show up as different.
    std::filesystem::permissions(dir / "board.dat", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_write);
    pc::File f = pc::File::create_beside("BOARD.DAT", pc::OpenMode::write_text);
    f.puts("new\n");
    ASSERT_TRUE(f.replace());
    // The mask keeps the owner, group and other bits and leaves out set-id and sticky bits.
    EXPECT_EQ(std::filesystem::status(dir / "board.dat").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_write);
}

}  // namespace
