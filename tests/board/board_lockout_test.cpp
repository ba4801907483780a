// The lockout list: who is turned away before the board is drawn.
#include <string>

#include "tests/board/board_fixture.h"

namespace {

class LockoutTest : public board_test::BoardTest {
protected:
    // Exit code of check_lockout for `caller`, or 250 when it returned.
    board_test::BoardRun check(const char* caller) {
        set_text(call_context.user_name, caller);
        set_text(call_context.alias, "THE ALIAS");
        return run([] { check_lockout(); }, {});
    }
};

TEST_F(LockoutTest, WhoIsLockedOutAsATableOfCases) {
    remote_call();
    struct Case {
        const char* what;
        const char* file;  // nullptr: no LOCKOUT.DAT
        const char* caller;
        bool locked;
    };
    const std::string over_long = "JOHN DOE" + std::string(300, 'X') + "\r\n";
    const Case cases[] = {
        {"letter case is ignored", "Jane Roe\r\njohn doe\r\n", "JOHN DOE", true},
        {"a trailing blank counts", "JOHN DOE \r\n", "JOHN DOE", false},
        {"a leading blank counts", " JOHN DOE\r\n", "JOHN DOE", false},
        {"the last name needs no line end", "Jane Roe\r\nJohn Doe", "JOHN DOE", true},
        {"a line end of LF alone", "john doe\n", "JOHN DOE", true},
        {"the start of a name is not the name", "JOHN\r\n", "JOHN DOE", false},
        {"nor is a longer one", "JOHN DOE JR\r\n", "JOHN DOE", false},
        {"an over-long line never matches by its start", over_long.c_str(), "JOHN DOE", false},
        {"the alias is not looked at", "the alias\r\n", "JOHN DOE", false},
        {"an empty file locks out nobody", "", "JOHN DOE", false},
        {"no file locks out nobody", nullptr, "JOHN DOE", false},
    };
    for (const Case& c : cases) {
        if (c.file != nullptr) {
            write_file("lockout.dat", c.file);
        } else {
            std::filesystem::remove(dir / "lockout.dat");
        }
        const board_test::BoardRun r = check(c.caller);
        if (c.locked) {
            EXPECT_EQ(r.exit_code, 0) << c.what;
            EXPECT_EQ(r.sent, "\x1b[2J") << c.what << ": a cleared screen and nothing else";
        } else {
            EXPECT_EQ(r.exit_code, 250) << c.what << ": check_lockout returns";
            EXPECT_EQ(r.sent, "") << c.what;
        }
    }
}

TEST_F(LockoutTest, WithoutAnsiTheLockedOutCallerGetsAFormFeed) {
    remote_call(false);
    write_file("LOCKOUT.DAT", "JOHN DOE\r\n");
    const board_test::BoardRun r = check("JOHN DOE");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.sent, "\x0C");
}

}  // namespace
