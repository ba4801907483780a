// The Debian package, built from this build by its own CPack rules (under
// a tight umask, as a careful sysop's shell has it): its control fields,
// its files, lintian's verdict, and the door from the unpacked package
// taking a local call on the example board it ships.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_fixture.h"
#include "tests/install/scratch.h"
#include "tests/support/process.h"

namespace {

using namespace install_test;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new Scratch;
        ASSERT_FALSE(scratch->path().empty());
        const test::ProcessResult built = test::run_process(
            {"sh", "-c", "umask 077 && exec \"$0\" -G DEB --config \"$1\" -B \"$2\"", CPACK_COMMAND,
             std::string(BUILD_DIR) + "/CPackConfig.cmake", (scratch->path() / "out").string()});
        ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
        const std::string arch = trimmed(test::run_process({"dpkg", "--print-architecture"}).out);
        deb = scratch->path() / "out" / (std::string("marquel2_") + PROJECT_VERSION + "_" + arch + ".deb");
        ASSERT_TRUE(fs::exists(deb)) << built.out;
        root = scratch->path() / "root";
        const test::ProcessResult unpacked = test::run_process({"dpkg-deb", "-x", deb.string(), root.string()});
        ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(fs::exists(deb)) << "the package was not built"; }

    static std::string field(const std::string& name) {
        const test::ProcessResult r = test::run_process({"dpkg-deb", "-f", deb.string(), name});
        EXPECT_EQ(r.exit_code, 0) << name;
        return trimmed(r.out);
    }

    static Scratch* scratch;
    static fs::path deb;
    static fs::path root;
};

Scratch* Package::scratch = nullptr;
fs::path Package::deb;
fs::path Package::root;

TEST_F(Package, ControlFields) {
    EXPECT_EQ(field("Package"), "marquel2");
    EXPECT_EQ(field("Version"), PROJECT_VERSION);
    EXPECT_EQ(field("Architecture"), trimmed(test::run_process({"dpkg", "--print-architecture"}).out));
    EXPECT_TRUE(std::regex_match(field("Maintainer"), std::regex(R"([^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>)")))
        << field("Maintainer");
    EXPECT_EQ(field("Section"), "comm");
    EXPECT_EQ(field("Priority"), "optional");
    // A synopsis line and an extended description under it.
    const std::string description = field("Description");
    const std::size_t newline = description.find('\n');
    ASSERT_NE(newline, std::string::npos) << description;
    EXPECT_EQ(description.substr(0, newline), "one-screen message board door for a BBS");
    EXPECT_GT(description.size() - newline, 200u);
    // A new version needs its changelog entry.
    const test::ProcessResult changelog =
        test::run_process({"gzip", "-dc", (root / "usr/share/doc/marquel2/changelog.gz").string()});
    EXPECT_EQ(changelog.out.substr(0, changelog.out.find(' ', 9)), std::string("marquel2 (") + PROJECT_VERSION + ")");
}

// Computed from the binaries as dpkg-shlibdeps sees them, never written by hand.
TEST_F(Package, DependsIsWhatTheBinariesNeed) {
    const std::string depends = field("Depends");
    for (const char* library : {"libc6 ", "libncursesw6 ", "libstdc++6 "}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
    const fs::path work = scratch->path() / "shlibdeps";
    fs::create_directories(work / "debian");
    std::ofstream(work / "debian/control");  // dpkg-shlibdeps wants one, even empty
    test::ProcessOptions in_work;
    in_work.cwd = work.string();
    const test::ProcessResult r = test::run_process(
        {"dpkg-shlibdeps", "-O", (root / "usr/bin/marquel2").string(), (root / "usr/bin/mqsetup").string()},
        in_work);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), "shlibs:Depends=" + depends);
}

TEST_F(Package, FilesUnderUsrOwnedByRootWithDebiansModes) {
    const test::ProcessResult listing = test::run_process({"dpkg-deb", "--contents", deb.string()});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    std::map<std::string, std::string> entries;  // path -> "mode owner"
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string mode, owner, size, date, time, path;
        words >> mode >> owner >> size >> date >> time >> path;
        entries[path] = mode + " " + owner;
    }
    std::map<std::string, std::string> expected = {{"./usr/", "drwxr-xr-x root/root"}};
    for (const char* dir : {"./usr/bin/", "./usr/share/", "./usr/share/man/", "./usr/share/man/man1/",
                            "./usr/share/doc/", "./usr/share/doc/marquel2/"}) {
        expected[dir] = "drwxr-xr-x root/root";
    }
    for (const char* program : {"./usr/bin/marquel2", "./usr/bin/mqsetup"}) expected[program] = "-rwxr-xr-x root/root";
    for (const char* file : {"./usr/share/man/man1/marquel2.1.gz", "./usr/share/man/man1/mqsetup.1.gz",
                             "./usr/share/doc/marquel2/README.md", "./usr/share/doc/marquel2/copyright",
                             "./usr/share/doc/marquel2/changelog.gz"}) {
        expected[file] = "-rw-r--r-- root/root";
    }
    for (const auto& [name, mode] : example_files("./usr/share/doc/marquel2/examples/")) {
        expected[name] = (mode == 0755 ? "drwxr-xr-x" : "-rw-r--r--") + std::string(" root/root");
    }
    expected["./usr/share/doc/marquel2/examples/"] = "drwxr-xr-x root/root";
    EXPECT_EQ(entries, expected);
    // The pages name the package's own paths.
    const test::ProcessResult page =
        test::run_process({"gzip", "-dc", (root / "usr/share/man/man1/marquel2.1.gz").string()});
    EXPECT_NE(page.out.find("/usr/share/doc/marquel2/examples"), std::string::npos);
}

TEST_F(Package, LintianFindsNoErrorAndNoWarning) {
    const test::ProcessResult r = test::run_process({"lintian", "--fail-on", "error,warning", deb.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
    }
}

// The unpacked door, run from the unpacked example directory as a sysop
// starts it after installing the package.
TEST_F(Package, TheUnpackedDoorTakesALocalCallOnTheShippedExample) {
    const fs::path board = scratch->path() / "board";
    fs::copy(root / "usr/share/doc/marquel2/examples", board, fs::copy_options::recursive);
    e2e::Session door;
    door.binary = (root / "usr/bin/marquel2").string();
    door.start(board, e2e::Line::none, {"MARQUEL1.CFG", "LOCAL"});
    ASSERT_TRUE(door.sysop->wait_for_text("Please enter your name:", e2e::wait_ms)) << door.sysop->screen_text();
    door.sysop->type("Jane Sysop\r");
    ASSERT_TRUE(door.both_show(e2e::full_prompt)) << door.sysop->screen_text();
    EXPECT_EQ(door.sysop->row_text(4), "Welcome to the Marquel/2 board!");
    EXPECT_NE(door.sysop->row_text(24).find("(LOCAL)"), std::string::npos);
    EXPECT_EQ(door.sysop->row_text(23).substr(0, 11), " Jane Sysop");
    door.sysop->type("N");
    EXPECT_EQ(door.exit_code(), 0);

    for (const char* program : {"marquel2", "mqsetup"}) {
        const test::ProcessResult version = test::run_process({(root / "usr/bin" / program).string(), "--version"});
        EXPECT_EQ(version.out, std::string(program) + " " + PROJECT_VERSION + "\n");
    }
}

}  // namespace
