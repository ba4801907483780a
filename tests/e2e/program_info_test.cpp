// What the built programs say of themselves: --version and --help, before
// the machine comes up (no terminal, no line, no file touched).
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

struct Program {
    const char* binary;
    const char* name;
    const char* usage;
};

// No terminal for them: TERM is empty.
test::ProcessOptions no_terminal() {
    test::ProcessOptions options;
    options.env = {"TERM="};
    return options;
}

const Program programs[] = {
    {MARQUEL2_BINARY, "marquel2", "Usage: marquel2 [MACHINE OPTIONS] CONFIG-FILE [LOCAL | IRQ]\n"},
    {MQSETUP_BINARY, "mqsetup", "Usage: mqsetup [MACHINE OPTIONS]\n"},
};

TEST(ProgramInfo, VersionIsTheNameAndTheProjectsVersion) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        // Machine options before it are taken as usual; what follows is never read.
        for (const auto& argv : {std::vector<std::string>{p.binary, "--version"},
                                 std::vector<std::string>{p.binary, "--drive=C:/tmp", "--version", "NO.CFG"}}) {
            const test::ProcessResult r = test::run_process(argv, no_terminal());
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.out, std::string(p.name) + " " + PROJECT_VERSION + "\n");
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(ProgramInfo, HelpStartsWithTheFullUsageLine) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const test::ProcessResult r = test::run_process({p.binary, "--help"}, no_terminal());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), p.usage);
        for (const char* listed : {"--version ", "--drive=X:PATH ", "\n  tcp:HOST:PORT "}) {
            EXPECT_NE(r.out.find(listed), std::string::npos) << listed;
        }
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
