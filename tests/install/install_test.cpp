// cmake --install on this build, as a sysop runs it: every file in its
// place under the prefix (and DESTDIR), with Debian's modes; the manual
// pages name that prefix's files, render without a warning and pass the
// manual-page linters.
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/install/scratch.h"
#include "tests/support/process.h"

namespace {

using namespace install_test;

std::map<std::string, unsigned> expected_tree() {
    std::map<std::string, unsigned> t = {
        {"bin/", 0755},
        {"bin/marquel2", 0755},
        {"bin/mqsetup", 0755},
        {"share/", 0755},
        {"share/man/", 0755},
        {"share/man/man1/", 0755},
        {"share/man/man1/marquel2.1.gz", 0644},
        {"share/man/man1/mqsetup.1.gz", 0644},
        {"share/doc/", 0755},
        {"share/doc/marquel2/", 0755},
        {"share/doc/marquel2/README.md", 0644},
        {"share/doc/marquel2/copyright", 0644},
        {"share/doc/marquel2/changelog.gz", 0644},
        {"share/doc/marquel2/examples/", 0755},
    };
    t.merge(example_files("share/doc/marquel2/examples/"));
    return t;
}

std::string gunzip(const fs::path& path) {
    const test::ProcessResult r = test::run_process({"gzip", "-dc", path.string()});
    EXPECT_EQ(r.exit_code, 0) << path;
    return r.out;
}

// Installs this build; the root the files went to (DESTDIR + prefix).
fs::path install(const std::string& prefix, const std::string& destdir) {
    test::ProcessOptions options;
    options.env = {"DESTDIR=" + destdir};
    // A mask as tight as a careful sysop's must not leak into the modes.
    const test::ProcessResult r =
        test::run_process({"sh", "-c", "umask 077 && exec \"$0\" --install \"$1\" --prefix \"$2\"", CMAKE_COMMAND,
                           BUILD_DIR, prefix},
                          options);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return fs::path(destdir + prefix);
}

TEST(CmakeInstall, EveryFileUnderAnyPrefixAndDestdir) {
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string s = scratch.path().string();
    const struct { std::string prefix, destdir; } cases[] = {
        {s + "/opt/marquel2", ""},
        {"/usr/local", s + "/stage"},
        {"/usr", s + "/package-root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("prefix " + c.prefix + ", DESTDIR " + c.destdir);
        const fs::path root = install(c.prefix, c.destdir);
        if (c.destdir.empty()) {
            EXPECT_EQ(tree(root), expected_tree());
            // A directory that was there before keeps its mode (mkdtemp's 0700).
            EXPECT_EQ(tree(scratch.path()).at("opt/"), 0755u);
            struct stat st {};
            ::stat(s.c_str(), &st);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            // The stage holds the prefix and nothing else.
            std::map<std::string, unsigned> staged;
            std::string under;
            for (const auto& part : fs::path(c.prefix).relative_path()) staged[under += part.string() + "/"] = 0755;
            for (const auto& [name, mode] : expected_tree()) staged[under + name] = mode;
            EXPECT_EQ(tree(c.destdir), staged);
        }
        EXPECT_EQ(read_file(root / "share/doc/marquel2/README.md"), read_file(fs::path(SOURCE_DIR) / "README.md"));
        for (const auto& [name, mode] : example_files("")) {
            if (name.back() == '/') continue;
            EXPECT_EQ(read_file(root / "share/doc/marquel2/examples" / name),
                      read_file(fs::path(SOURCE_DIR) / "examples" / name))
                << name;
        }
        // The pages name where this installation put the examples and the README.
        const std::string docdir = c.prefix + "/share/doc/marquel2/";
        for (const char* page : {"marquel2.1.gz", "mqsetup.1.gz"}) {
            const std::string text = gunzip(root / "share/man/man1" / page);
            EXPECT_NE(text.find(docdir + "examples"), std::string::npos) << page;
            EXPECT_NE(text.find(docdir + "README.md"), std::string::npos) << page;
            EXPECT_NE(text.find(std::string("\"marquel2 ") + PROJECT_VERSION + "\""), std::string::npos) << page;
            EXPECT_EQ(text.find('@'), std::string::npos) << page << ": a placeholder left";
        }
        EXPECT_EQ(gunzip(root / "share/doc/marquel2/changelog.gz"),
                  read_file(fs::path(SOURCE_DIR) / "packaging/changelog"));
        const test::ProcessResult version = test::run_process({(root / "bin/marquel2").string(), "--version"});
        EXPECT_EQ(version.out, std::string("marquel2 ") + PROJECT_VERSION + "\n");
    }
}

// The installed pages as man, groff, mandoc and lexgrog read them.
TEST(ManPages, RenderCleanlyAndPassTheLinters) {
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path root = install("/usr", scratch.path().string());
    const struct { const char* file; const char* whatis; } pages[] = {
        {"marquel2.1.gz", "marquel2 - a one-screen message board door for a BBS"},
        {"mqsetup.1.gz", "mqsetup - the setup program of the marquel2 door"},
    };
    const std::vector<std::string> sections = {"NAME",        "SYNOPSIS",    "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                               "ENVIRONMENT", "FILES",       "EXAMPLES",    "SEE ALSO"};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        const std::string path = (root / "share/man/man1" / p.file).string();

        test::ProcessOptions options;
        options.env = {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "LANG=C.UTF-8"};
        const test::ProcessResult man = test::run_process({"man", "--warnings", "-l", path}, options);
        EXPECT_EQ(man.exit_code, 0);
        EXPECT_EQ(man.err, "") << "groff's warnings";
        std::size_t at = 0;
        for (const std::string& section : sections) {
            const std::size_t found = man.out.find("\n" + section + "\n", at);
            EXPECT_NE(found, std::string::npos) << section << " missing or out of order";
            if (found != std::string::npos) at = found;
        }
        std::istringstream lines(man.out);
        for (std::string line; std::getline(lines, line);) {
            // Columns, not bytes: the rendered text is UTF-8.
            std::size_t columns = 0;
            for (const unsigned char c : line) columns += (c & 0xC0) != 0x80;
            EXPECT_LE(columns, 80u) << line;
        }

        const test::ProcessResult lint = test::run_process({"mandoc", "-Tlint", "-Wall", path});
        EXPECT_EQ(lint.exit_code, 0);
        EXPECT_EQ(lint.out + lint.err, "");

        const test::ProcessResult whatis = test::run_process({"lexgrog", path});
        EXPECT_EQ(whatis.exit_code, 0);
        EXPECT_EQ(whatis.out, path + ": \"" + p.whatis + "\"\n");
    }
}

}  // namespace
