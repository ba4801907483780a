// Callers' names on the built door: whatever a name from the BBS or the data
// file holds, no control character of it reaches a caller's terminal or the
// data file, where it would act on later callers' terminals (OSC 52 writes
// the clipboard, OSC 0 the window title, CSI moves the cursor).
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/e2e/door_fixture.h"

namespace {

using namespace e2e;

const std::string clipboard_write = "\x1b]52;c;ZXZpbA==\x07";

// No byte of an OSC or a bell in what the caller received; CSI colour
// sequences are the door's own.
void expect_no_name_controls(const std::string& received) {
    EXPECT_EQ(received.find("\x1b]"), std::string::npos);
    EXPECT_EQ(received.find('\x07'), std::string::npos);
}

// Control characters in a data file's bytes other than its CR LF line ends.
std::string controls_in(const std::string& bytes) {
    std::string found;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool line_end = (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ||
                              (c == '\n' && i > 0 && bytes[i - 1] == '\r');
        if ((c < 0x20 || c == 0x7F) && !line_end) found += std::to_string(c) + " at " + std::to_string(i) + "; ";
    }
    return found;
}

class CallerNames : public DoorCall {
protected:
    // A post of one line under the alias, saved; back at the board.
    void post(const std::string& text) {
        for (const auto& [keys, answer] : {std::pair<std::string, std::string>{"Y", "Would you like to use your alias?"},
                                           {"\r", " 1:"},
                                           {text + "\r", " 2:"},
                                           {"\r", "Do you want to save this message?"}}) {
            const std::size_t before = caller->received().size();
            caller->type(keys);
            ASSERT_TRUE(door.wait_until([&] { return caller->received().find(answer, before) != std::string::npos; }))
                << caller->screen_text();
        }
        const std::size_t before = caller->received().size();
        caller->type("y");
        ASSERT_TRUE(door.wait_until([&] { return caller->received().find(full_prompt, before) != std::string::npos; }))
            << caller->screen_text();
    }
};

// A BBS that lets callers pick their handle writes whatever they typed into
// DOOR.SYS: the post is stored and shown under the name with a stand-in for
// each control character.
TEST_F(CallerNames, AHostileAliasFromTheDropFileIsStoredAndShownWithoutItsControls) {
    Caller c;
    c.name = "Mallory\x1b[2J\x1b[H";
    c.alias = "Mal" + clipboard_write;
    write("NODE1/DOOR.SYS", door_sys(c));
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt)) << caller->screen_text();
    post("Hello there");
    // Stored as shown.
    const std::string shown = "Mal?]52;c;ZXZpbA==?";
    EXPECT_EQ(caller->row_text(18).rfind(rules(6) + " From: " + shown + " " + rules(19) + " Date: ", 0), 0u)
        << caller->row_text(18);
    EXPECT_EQ(caller->row_text(19), "Hello there");
    expect_same_window();
    // The sysop's status bar names the caller with the stand-ins too.
    EXPECT_EQ(sysop->row_text(23).substr(0, 15), " Mallory?[2J?[H");
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);
    expect_no_name_controls(caller->received());
    const std::string data = read("MARQUEL2.DAT");
    EXPECT_EQ(controls_in(data), "");
    EXPECT_NE(data.find("\r\n" + shown + "\r\n"), std::string::npos);
}

// A data file written before names were made safe (or by hand) may hold
// them raw: they are shown with the stand-ins, the rules still fill the
// row, and the file is read as it stands. Code page 437 letters stay.
TEST_F(CallerNames, NamesAlreadyInTheDataFileAreShownWithoutTheirControls) {
    std::string board;
    const std::string names[] = {"Mal" + clipboard_write, "Zo\x89", "\x1b]0;pwned\x07", "", "", "", "Del\x7f\x08x"};
    for (const std::string& name : names) board += "\r\n" + name + "\r\n12-05\r\nA post.\r\n\r\n";
    write("MARQUEL2.DAT", board);
    start(Line::uart_pty, {"NODE1.CFG"});
    ASSERT_TRUE(both_show(full_prompt)) << caller->screen_text();
    EXPECT_EQ(caller->row_text(0), header_row("Mal?]52;c;ZXZpbA==?", "December 5"));
    // Three characters, four bytes of UTF-8.
    EXPECT_EQ(caller->row_text(3), rules(6) + " From: Zoë " + rules(35) + " Date: December 5 " + rules(8));
    EXPECT_EQ(caller->row_text(6), header_row("?]0;pwned?", "December 5"));
    EXPECT_EQ(caller->row_text(18), header_row("Del??x", "December 5"));
    expect_same_window();
    caller->type("N");
    EXPECT_EQ(exit_code(), 0);
    expect_no_name_controls(caller->received());
    EXPECT_EQ(read("MARQUEL2.DAT"), board) << "showing the board changes no byte of the file";
}

}  // namespace
