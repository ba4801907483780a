// A door killed at any moment while it saves and deletes posts leaves the
// data file a complete board: the old one or the new one, never a mix.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "door/board/board.h"
#include "door/call/call_setup.h"
#include "door/call/text_helpers.h"
#include "door/terminal/terminal.h"
#include "tests/support/board_file.h"
#include "tests/support/test_machine.h"

namespace {

class BoardKillTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        call_reset();
        door_config = DoorConfig{};
        door_config.may_delete = true;
        set_text(door_config.data_file, "MARQUEL2.DAT");
    }
};

// 35 lines, each ended by CR LF, every record either blank but for its date
// or a post whose name and message lines carry the same number.
bool complete_board(const std::string& data, std::string& why) {
    std::vector<std::string> lines;
    if (!test::board_file_lines(data, lines, why)) return false;
    for (int r = 0; r < 7; ++r) {
        const std::string* rec = &lines[static_cast<std::size_t>(r * 5)];
        if (!rec[0].empty()) {
            why = "text on a separator";
            return false;
        }
        const bool blanked = rec[1].empty() && rec[3].empty() && rec[4].empty();
        const std::string n = rec[1].empty() ? std::string() : rec[1].substr(1);
        const bool whole = !n.empty() && rec[3] == "one " + n && rec[4] == "two " + n;
        if (!blanked && !whole) {
            why = "record " + std::to_string(r + 1) + " is torn";
            return false;
        }
    }
    return true;
}

// Saves and deletes for ever; the numbers never repeat.
[[noreturn]] void churn(int seed) {
    for (int n = seed * 1000000;; ++n) {
        const std::string s = std::to_string(n);
        board_save_with("N" + s, "12-24", "one " + s, "two " + s);
        if (n % 3 == 0) {
            const int slot = n % 7 + 1;
            board_rewrite([slot](pc::File& current, pc::File& replacement) {
                char line[256];
                for (int i = 0; i < 35; ++i) {
                    if (!current.gets(line, sizeof line)) line[0] = '\0';
                    std::string text = line;
                    if (!text.empty() && text.back() == '\n') text.pop_back();
                    if (i / 5 == slot - 1 && i % 5 != 2) text.clear();
                    replacement.puts(text + "\n");
                }
                return true;
            });
        }
    }
}

TEST_F(BoardKillTest, KilledMidSaveOrDeleteTheFileIsAlwaysACompleteBoard) {
    ASSERT_TRUE(board_save_with("N1", "01-1", "one 1", "two 1"));
    std::mt19937 rng(20261222);
    for (int round = 0; round < 25; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) churn(round + 1);
        ::usleep(1000 + rng() % 4000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string why;
        ASSERT_TRUE(complete_board(read_file("MARQUEL2.DAT"), why)) << "round " << round << ": " << why << "\n" << read_file("MARQUEL2.DAT");
    }
    // What the killed doors were writing is gone by the next save.
    ASSERT_TRUE(board_save_with("N2", "01-1", "one 2", "two 2"));
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"MARQUEL2.DAT", "MARQUEL2.DAT.LCK"}));
}

}  // namespace
