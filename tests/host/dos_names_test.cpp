#include <gtest/gtest.h>

#include <filesystem>

#include "host/dos_files.h"
#include "tests/support/test_machine.h"

namespace {

class DosNames : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        write_file("home/bbs/node1/door.sys", "x");
        write_file("Doors/MQ/Marquel1.cfg", "x");
    }
    std::string rel(const std::string& host) const {
        return std::filesystem::relative(host, dir).string();
    }
};

TEST_F(DosNames, UpperCasedNamesAreFoundInALowerCaseTree) {
    const std::string root = dir.string();
    const struct { std::string dos; const char* expect; } cases[] = {
        {"HOME\\BBS\\NODE1\\DOOR.SYS", "home/bbs/node1/door.sys"},
        {"home/bbs/node1/DOOR.SYS", "home/bbs/node1/door.sys"},
        {"HOME/BBS/NODE1\\DOOR.SYS", "home/bbs/node1/door.sys"},  // a Linux drop path, upper-cased
        {"DOORS\\MQ\\MARQUEL1.CFG", "Doors/MQ/Marquel1.cfg"},
        {"doors\\mq\\marquel1.cfg", "Doors/MQ/Marquel1.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos);
        const std::string host = files->map(c.dos, false);
        EXPECT_EQ(rel(host), c.expect);
    }
    // An absolute Linux path, upper-cased after the root.
    std::string upper = root;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(rel(files->map(upper + "\\HOME\\BBS\\NODE1\\DOOR.SYS", false)), "home/bbs/node1/door.sys");
}

TEST_F(DosNames, DriveMapsPutARootUnderADriveLetter) {
    map_drives({{2, (dir / "home" / "bbs").string()}});
    EXPECT_EQ(rel(files->map("C:\\NODE1\\DOOR.SYS", false)), "home/bbs/node1/door.sys");
    EXPECT_EQ(rel(files->map("c:/node1/door.sys", false)), "home/bbs/node1/door.sys");
    // Unmapped drives are the host's root.
    EXPECT_EQ(files->map("D:" + (dir / "home" / "bbs" / "node1" / "DOOR.SYS").string(), false),
              (dir / "home" / "bbs" / "node1" / "door.sys").string());
}

TEST_F(DosNames, ExactNameWinsAndAmbiguityIsAnError) {
    write_file("pair/DATA.DAT", "upper");
    write_file("pair/data.dat", "lower");
    EXPECT_EQ(rel(files->map("PAIR\\DATA.DAT", false)), "pair/DATA.DAT");
    EXPECT_EQ(rel(files->map("PAIR\\data.dat", false)), "pair/data.dat");
    errno = 0;
    EXPECT_EQ(files->map("PAIR\\Data.Dat", false), "");
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(DosNames, CreatedFilesKeepTheirCaseButDirectoriesMustExist) {
    EXPECT_EQ(rel(files->map("HOME\\BBS\\NEW.DAT", true)), "home/bbs/NEW.DAT");
    errno = 0;
    EXPECT_EQ(files->map("HOME\\BBS\\NEW.DAT", false), "");
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(files->map("NOWHERE\\NEW.DAT", true), "");
}

// The name beside a file (its lock file): beside the file a symbolic link
// names, and an existing entry of another letter case is the one used.
TEST_F(DosNames, TheNameBesideAFileIsBesideTheFileALinkNames) {
    write_file("shared/Board.Dat", "x");
    write_file("shared/BOARD.DAT.lck", "");
    write_file("node1/own.dat", "x");
    std::filesystem::create_symlink("../shared/Board.Dat", dir / "node1" / "MARQUEL2.DAT");
    std::filesystem::create_symlink(dir / "node1" / "MARQUEL2.DAT", dir / "node1" / "again.dat");
    const struct {
        const char* dos;
        const char* expect;
    } cases[] = {
        {"NODE1\\OWN.DAT", "node1/own.dat.LCK"},
        {"NODE1\\NEW.DAT", "node1/NEW.DAT.LCK"},
        {"NODE1\\MARQUEL2.DAT", "shared/BOARD.DAT.lck"},
        {"NODE1\\AGAIN.DAT", "shared/BOARD.DAT.lck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos);
        const std::string host = files->beside(files->map(c.dos, true), ".LCK");
        EXPECT_EQ(std::filesystem::relative(std::filesystem::weakly_canonical(host), dir).string(), c.expect);
    }
}

TEST_F(DosNames, DosDirectoryOfAHostPath) {
    map_drives({{2, (dir / "home").string()}});
    std::string d;
    ASSERT_TRUE(files->dos_dir_on(2, (dir / "home" / "bbs" / "node1").string(), d));
    EXPECT_EQ(d, "\\bbs\\node1");
    ASSERT_TRUE(files->dos_dir_on(2, (dir / "home").string(), d));
    EXPECT_EQ(d, "\\");
    EXPECT_FALSE(files->dos_dir_on(2, (dir / "homes").string(), d));
    std::filesystem::current_path(dir / "home" / "bbs");
    EXPECT_EQ(files->start_drive(), 2);
}

}  // namespace
