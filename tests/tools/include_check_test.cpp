// The build's include check, run on small trees: each layer rule catches the
// include that breaks it and names the file, the line and the include.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string output;
};

Result run_check(const fs::path& rules, const fs::path& root) {
    const std::string command =
        std::string(INCLUDE_CHECK_BINARY) + " '" + rules.string() + "' '" + root.string() + "' 2>&1";
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

using Files = std::vector<std::pair<std::string, std::string>>;

class IncludeCheck : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/include-check.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // A tree laid out as the project's, every file within its rules.
        write({{"pc/dos.h", "#pragma once\n#include <cstdint>\n"},
               {"pc/dos.cpp", "#include \"pc/dos.h\"\n"},
               {"pc/dos_state.h", "#pragma once\n#include \"pc/host/boot.h\"\n"},
               {"pc/host/boot.h", "#pragma once\n#include \"pc/dos.h\"\n"},
               {"pc/host/services.h", "#pragma once\n#include <string>\n"},
               {"host/options.h", "#pragma once\n#include \"pc/dos.h\"\n#include \"pc/host/boot.h\"\n"},
               {"host/run.h", "#pragma once\n#include <unistd.h>\n#include \"host/options.h\"\n"},
               {"door/main.cpp", "#include \"door/board/board.h\"\n#include \"host/run.h\"\n"},
               {"door/board/board.h", "#pragma once\n#include \"door/terminal/terminal.h\"\n"},
               {"door/terminal/terminal.h", "#pragma once\n#include \"door/serial/serial.h\"\n"},
               {"door/serial/serial.h", "#pragma once\n#include \"door/call/call_context.h\"\n"},
               {"door/call/call_context.h", "#pragma once\n#include <cstdint>\n#include \"pc/dos.h\"\n"},
               {"setup/main.cpp", "#include \"setup/app/setup.h\"\n#include \"host/run.h\"\n"},
               {"setup/app/setup.h", "#pragma once\n#include \"setup/ui/screen.h\"\n"},
               {"setup/ui/screen.h", "#pragma once\n#include <array>\n#include \"pc/dos.h\"\n"}});
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const Files& files) {
        for (const auto& [path, text] : files) {
            fs::create_directories((root / path).parent_path());
            std::ofstream(root / path) << text;
        }
    }
    fs::path root;
};

TEST_F(IncludeCheck, ProjectTreeAndCleanFixturePass) {
    const Result tree = run_check(LAYER_RULES, PROJECT_ROOT);
    EXPECT_EQ(tree.status, 0) << tree.output;
    const Result fixture = run_check(LAYER_RULES, root);
    EXPECT_EQ(fixture.status, 0) << fixture.output;
    EXPECT_EQ(fixture.output, "");
}

TEST_F(IncludeCheck, EachBrokenRuleFailsNamingFileLineAndInclude) {
    struct Case {
        const char* what;
        std::string file;
        std::string include;  // the line added as line 2 of the file
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"door uses the host's options", "door/board/board_show.cpp", "#include \"host/options.h\"",
         "door/board/board_show.cpp:2: #include \"host/options.h\": door/board/ may include only"},
        {"door reaches the host by a relative path", "door/board/board_show.cpp",
         "#include \"../../host/options.h\"", "door/board/board_show.cpp:2: #include \"../../host/options.h\""},
        {"door outside a subsystem", "door/helper.cpp", "#include \"host/run.h\"",
         "door/helper.cpp:2: #include \"host/run.h\": door/ may include only pc/"},
        {"setup uses the host", "setup/ui/keys.cpp", "#include \"host/options.h\"",
         "setup/ui/keys.cpp:2: #include \"host/options.h\": setup/ui/ may include only"},
        {"host uses the door", "host/run.cpp", "#include \"door/board/board.h\"",
         "host/run.cpp:2: #include \"door/board/board.h\": host/ may include only host/ pc/"},
        {"host uses setup", "host/run.cpp", "#include \"setup/app/setup.h\"",
         "host/run.cpp:2: #include \"setup/app/setup.h\""},
        {"pc uses the host", "pc/dos.cpp", "#include \"host/options.h\"",
         "pc/dos.cpp:2: #include \"host/options.h\": pc/ may include only pc/"},
        {"pc uses the door", "pc/dos.cpp", "#include \"door/call/call_context.h\"",
         "pc/dos.cpp:2: #include \"door/call/call_context.h\""},
        {"door uses setup", "door/board/board_show.cpp", "#include \"setup/ui/screen.h\"",
         "door/board/board_show.cpp:2: #include \"setup/ui/screen.h\""},
        {"call set-up reaches up to the terminal", "door/call/call_start.cpp", "#include \"door/terminal/terminal.h\"",
         "door/call/call_start.cpp:2: #include \"door/terminal/terminal.h\": door/call/ may include only door/call/ pc/"},
        {"serial driver reaches up to the terminal", "door/serial/serial.h", "#include \"door/terminal/terminal.h\"",
         "door/serial/serial.h:2: #include \"door/terminal/terminal.h\": door/serial/ may include only"},
        {"console reaches up to the board", "door/console/console.h", "#include \"door/board/board.h\"",
         "door/console/console.h:2: #include \"door/board/board.h\""},
        {"toolkit reaches up to the editors", "setup/ui/screen.h", "#include \"setup/app/setup.h\"",
         "setup/ui/screen.h:2: #include \"setup/app/setup.h\": setup/ui/ may include only setup/ui/ pc/"},
        {"door uses a Linux header", "door/terminal/terminal.h", "#include <unistd.h>",
         "door/terminal/terminal.h:2: #include <unistd.h>: door/terminal/ may include only the C++ standard library"},
        {"setup uses a Linux header", "setup/ui/screen.h", "#include <termios.h>",
         "setup/ui/screen.h:2: #include <termios.h>"},
        {"pc uses a Linux header", "pc/dos.h", "#include <sys/stat.h>", "pc/dos.h:2: #include <sys/stat.h>"},
        {"door boots a machine", "door/board/board_show.cpp", "#include \"pc/host/boot.h\"",
         "door/board/board_show.cpp:2: #include \"pc/host/boot.h\": pc/host/ may be included only from pc/ host/"},
        {"setup reaches the machine's host side by a relative path", "setup/ui/screen.h",
         "#include \"../../pc/host/services.h\"", "setup/ui/screen.h:2: #include \"../../pc/host/services.h\": pc/host/"},
        {"a program's main reaches past host/run.h", "door/main.cpp", "#include \"pc/host/boot.h\"",
         "door/main.cpp:2: #include \"pc/host/boot.h\""},
        {"door reads the DOS internals", "door/call/call_context.h", "#include \"pc/dos_state.h\"",
         "door/call/call_context.h:2: #include \"pc/dos_state.h\": pc/dos_state.h may be included only from pc/"},
        {"host reads the DOS internals", "host/run.h", "#include \"pc/dos_state.h\"",
         "host/run.h:2: #include \"pc/dos_state.h\": pc/dos_state.h may be included only from pc/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string original;
        {
            std::ifstream in(root / c.file);
            std::getline(in, original, '\0');
        }
        const auto first_end = original.find('\n');
        const std::string first = first_end == std::string::npos ? std::string("// file\n") : original.substr(0, first_end + 1);
        const std::string rest = first_end == std::string::npos ? original : original.substr(first_end + 1);
        write({{c.file, first + c.include + "\n" + rest}});
        const Result result = run_check(LAYER_RULES, root);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
        write({{c.file, original}});
        EXPECT_EQ(run_check(LAYER_RULES, root).status, 0);
    }
}

TEST_F(IncludeCheck, RulesThatLetTwoSubsystemsIncludeEachOtherAreRefused) {
    const fs::path rules = root / "loop.txt";
    write({{"loop.txt",
            "pc/: pc/\n"
            "door/call/: door/call/ door/terminal/ pc/\n"
            "door/serial/: door/serial/ door/call/ pc/\n"
            "door/terminal/: door/terminal/ door/serial/ pc/\n"}});
    const Result result = run_check(rules, root);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find("loop"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("door/call/ -> door/terminal/ -> door/serial/ -> door/call/"), std::string::npos)
        << result.output;
}

}  // namespace
