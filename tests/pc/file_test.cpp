#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/file.h"
#include "tests/support/test_machine.h"

namespace {

class Files : public test::MachineTest {
protected:
    std::vector<std::string> lines_of(const std::string& name, int size = 256) {
        std::vector<std::string> out;
        pc::File f = pc::File::open(name, pc::OpenMode::read_text);
        EXPECT_TRUE(f.is_open());
        std::vector<char> buffer(static_cast<std::size_t>(size));
        while (f.gets(buffer.data(), size)) out.emplace_back(buffer.data());
        return out;
    }
};

TEST_F(Files, TextReadTakesCrLfOrLfAsOneLineEndAndStopsAtCtrlZ) {
    struct Case { const char* name; std::string bytes; std::vector<std::string> lines; };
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
        EXPECT_EQ(lines_of("T.TXT"), c.lines);
    }
}

TEST_F(Files, BoundedLineReadSplitsLongLines) {
    write_file("long.txt", std::string(10, 'a') + "\r\nb\r\n");
    EXPECT_EQ(lines_of("long.txt", 5), (std::vector<std::string>{"aaaa", "aaaa", "aa\n", "b\n"}));
}

TEST_F(Files, TextWriteAndAppendUseCrLf) {
    {
        pc::File f = pc::File::open("OUT.TXT", pc::OpenMode::write_text);
        ASSERT_TRUE(f.is_open());
        f.puts("a\n\nb");
        f.printf("%d\n", 42);
        ASSERT_TRUE(f.close());
    }
    EXPECT_EQ(read_file("OUT.TXT"), "a\r\n\r\nb42\r\n");
    {
        pc::File f = pc::File::open("out.txt", pc::OpenMode::append_text);
        ASSERT_TRUE(f.is_open());
        f.puts("c\n");
    }
    EXPECT_EQ(read_file("OUT.TXT"), "a\r\n\r\nb42\r\nc\r\n") << "appended to the existing file, found by any case";
}

TEST_F(Files, BinaryModeIsRaw) {
    const std::string bytes("\x00\r\n\x1A\xFF", 5);
    {
        pc::File f = pc::File::open("B.BIN", pc::OpenMode::write_binary);
        ASSERT_EQ(f.write(bytes.data(), bytes.size()), bytes.size());
    }
    EXPECT_EQ(read_file("B.BIN"), bytes);
    pc::File f = pc::File::open("B.BIN", pc::OpenMode::read_binary);
    char back[8] = {};
    EXPECT_EQ(f.read(back, sizeof back), 5u);
    EXPECT_EQ(std::string(back, 5), bytes);
}

TEST_F(Files, ExistenceRemoveRename) {
    write_file("data.dat", "x");
    EXPECT_TRUE(pc::file_exists("DATA.DAT"));
    EXPECT_FALSE(pc::file_exists("NONE.DAT"));
    std::filesystem::create_directory(dir / "sub");
    EXPECT_FALSE(pc::file_exists("SUB")) << "a directory is not a file";

    write_file("other.dat", "y");
    EXPECT_FALSE(pc::file_rename("DATA.DAT", "OTHER.DAT")) << "DOS rename never replaces";
    EXPECT_TRUE(pc::file_rename("DATA.DAT", "NEW.DAT"));
    EXPECT_TRUE(exists("NEW.DAT"));
    EXPECT_FALSE(exists("data.dat"));

    EXPECT_TRUE(pc::file_remove("new.dat"));
    EXPECT_FALSE(pc::file_remove("new.dat"));
}

TEST_F(Files, OpeningMissingOrUnwritableFilesFails) {
    EXPECT_FALSE(pc::File::open("MISSING.TXT", pc::OpenMode::read_text).is_open());
    EXPECT_FALSE(pc::File::open("NODIR\\X.TXT", pc::OpenMode::write_text).is_open());
    std::filesystem::create_directory(dir / "adir");
    EXPECT_FALSE(pc::File::open("ADIR", pc::OpenMode::read_text).is_open());
}

TEST_F(Files, CreateBesideThenReplaceSwapsInOneStep) {
    std::filesystem::create_directory(dir / "posts");
    write_file("posts/board.dat", "old\r\n");
    pc::File f = pc::File::create_beside("POSTS\\BOARD.DAT", pc::OpenMode::write_text);
    ASSERT_TRUE(f.is_open());
    f.puts("new\n");
    ASSERT_TRUE(f.sync());
    EXPECT_EQ(read_file("posts/board.dat"), "old\r\n") << "untouched until the replace";
    ASSERT_TRUE(f.replace());
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(read_file("posts/board.dat"), "new\r\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "posts")) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"board.dat"});
    EXPECT_FALSE(f.replace()) << "once only";
    f.discard();
    EXPECT_EQ(read_file("posts/board.dat"), "new\r\n") << "a replacement put in place is no longer discarded";
}

TEST_F(Files, LockIsExclusiveBetweenProcesses) {
    const auto lock_path = dir / "board.lck";
    pc::FileLock held("board.lck");
    ASSERT_TRUE(held.held());
    EXPECT_TRUE(std::filesystem::exists(lock_path));
    // A child that only tries (the pc lock blocks) must find it taken.
    const test::ChildResult r = test::run_in_child([&] {
        const int fd = ::open(lock_path.c_str(), O_RDWR);
        std::_Exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 7);
    });
    EXPECT_EQ(r.exit_code, 7);
}

}  // namespace

namespace {

TEST_F(Files, ReplaceKeepsThePermissionsOfTheReplacedFile) {
    write_file("board.dat", "old\r\n");
    std::filesystem::permissions(dir / "board.dat", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_write);
    pc::File f = pc::File::create_beside("BOARD.DAT", pc::OpenMode::write_text);
    f.puts("new\n");
    ASSERT_TRUE(f.replace());
    EXPECT_EQ(std::filesystem::status(dir / "board.dat").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_write);
}

}  // namespace
