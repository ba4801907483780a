// The colour scheme editor: the live sample, the Up and Down keys, the
// question before saving and COLORS.DAT byte for byte.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/setup_app/setup_fixture.h"

namespace {

using namespace setup_test;
using namespace setup_test::keys;

class ColorEditor : public SetupTest {
protected:
    void open_editor() { type({'3', enter}); }
};

TEST_F(ColorEditor, TheSampleShowsTheDefaultColours) {
    open_editor();
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    const std::string rule = "\xCD";
    auto rules = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += rule;
        return s;
    };
    // Line 9, title 10, message 11, prompt 13, data 12, all on black.
    EXPECT_TRUE(r.shows(8, 0, rules(6) + " ", 0x09));
    EXPECT_TRUE(r.shows(8, 7, "From: ", 0x0A));
    EXPECT_TRUE(r.shows(8, 13, "Fennrick", 0x0C));
    EXPECT_TRUE(r.shows(8, 21, rules(32), 0x09));
    EXPECT_TRUE(r.shows(8, 54, "Date: ", 0x0A));
    EXPECT_TRUE(r.shows(8, 60, "02-01", 0x0C));
    EXPECT_TRUE(r.shows(8, 66, rules(13), 0x09));
    EXPECT_TRUE(r.shows(9, 0, "Welcome to Marquel/2!!!  Marquel/2 created by Fennrick", 0x0B));
    EXPECT_EQ(r.cell(10, 0).attr, 0x0B);
    EXPECT_EQ(r.cell(10, 39).attr, 0x0B);
    EXPECT_NE(r.cell(10, 39).ch, ' ');
    EXPECT_TRUE(r.shows(11, 0, rules(79), 0x09));
    EXPECT_TRUE(r.shows(12, 0, "Do you wants to enter a new Marquel (y/N):", 0x0D));
    // The rest of the band is black.
    EXPECT_EQ(r.cell(12, 79), (Cell{' ', 0x00}));
    EXPECT_EQ(r.cell(8, 79), (Cell{' ', 0x00}));
    // The menu.
    EXPECT_TRUE(r.shows(15, 34, "Title Color   ", 0x31));
    EXPECT_TRUE(r.shows(20, 34, "Exit          ", 0x70));
    EXPECT_TRUE(r.shows(14, 32, "\xDA", 0x70));
}

TEST_F(ColorEditor, UpAndDownRedrawTheSampleAsTheyGo) {
    open_editor();
    type({enter, up});
    Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(8, 7, "From: ", 0x0B));
    EXPECT_TRUE(r.shows(8, 54, "Date: ", 0x0B));
    EXPECT_TRUE(r.shows(20, 17, "Press the UP and DOWN Arrow Keys to Change Color", 0x0E));
    EXPECT_TRUE(r.shows(21, 34, "Enter to Select", 0x0E));
    EXPECT_FALSE(r.cursor_visible);

    // The data colour: the name without its blank, and the date.
    open_editor();
    type({'d', enter, down, down});
    r = run_setup();
    EXPECT_TRUE(r.shows(8, 13, "Fennrick", 0x0A));
    EXPECT_TRUE(r.shows(8, 60, "02-01", 0x0A));
    EXPECT_EQ(r.cell(8, 21).attr, 0x09);

    // Enter ends the adjustment: the help lines go blue on blue, the menu is back.
    open_editor();
    type({'3', enter, up, enter});
    r = run_setup();
    EXPECT_TRUE(r.shows(11, 0, std::string(79, '\xCD'), 0x0A));
    EXPECT_TRUE(r.shows(20, 17, "Press the UP", 0x11));
    EXPECT_EQ(r.cell(20, 60).attr, 0x11);  // the menu's frame covers the rest again
    EXPECT_TRUE(r.shows(15, 34, "Title Color   ", 0x31));
}

struct SaveCase {
    const char* name;
    std::optional<std::string> before;  // COLORS.DAT at the start
    std::vector<uint16_t> keys;         // in the editor
    std::optional<std::string> after;   // COLORS.DAT at the end
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class ColorSaves : public ColorEditor, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ColorSaves, WriteOnlyWhatTheSysopConfirmed) {
    const SaveCase& c = GetParam();
    if (c.before) write_file("COLORS.DAT", *c.before);
    open_editor();
    for (const uint16_t k : c.keys) script.keys.push_back(k);
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_EQ(exists("COLORS.DAT"), c.after.has_value());
    if (c.after) {
        EXPECT_EQ(read_file("COLORS.DAT"), *c.after);
    }
    EXPECT_TRUE(r.shows(0, 32, "Marquel/2 Setup", 0x1E));
}

const std::string defaults = "10\r\n11\r\n9\r\n13\r\n12\r\n";

INSTANTIATE_TEST_SUITE_P(
    Keys, ColorSaves,
    ::testing::Values(
        SaveCase{"UpOnTheTitleWithoutAFile", std::nullopt, {enter, up, enter, esc, 'Y'}, "11\r\n11\r\n9\r\n13\r\n12\r\n"},
        SaveCase{"ChosenButUnchangedStillAsks", std::nullopt, {enter, enter, '6', enter, 'y'}, defaults},
        SaveCase{"EscBeforeChoosingAsksNothing", std::nullopt, {esc}, std::nullopt},
        SaveCase{"F3AndF10LeaveToo", std::nullopt, {enter, up, enter, f10, 'Y'}, "11\r\n11\r\n9\r\n13\r\n12\r\n"},
        SaveCase{"TheAnswerNoKeepsTheFile", "1\r\n2\r\n3\r\n4\r\n5\r\n", {'2', enter, up, enter, esc, 'n'},
                 "1\r\n2\r\n3\r\n4\r\n5\r\n"},
        SaveCase{"OtherKeysAreNoAnswer", "1\r\n2\r\n3\r\n4\r\n5\r\n", {enter, enter, esc, 'x', enter, 'Y'},
                 "1\r\n2\r\n3\r\n4\r\n5\r\n"},
        SaveCase{"UpFrom15Is1AndDownFrom1Is15", "15\r\n1\r\n3\r\n4\r\n5\r\n",
                 {enter, up, enter, 'm', enter, down, enter, esc, 'Y'}, "1\r\n15\r\n3\r\n4\r\n5\r\n"},
        SaveCase{"OtherCodesChangeNothing", std::nullopt, {enter, left, 'x', f1, enter, esc, 'Y'}, defaults},
        SaveCase{"OutOfRangeKeptUntilAdjusted", "20\r\n0\r\n-3\r\n99\r\n7\r\n", {'4', enter, enter, esc, 'Y'},
                 "20\r\n0\r\n-3\r\n99\r\n7\r\n"},
        SaveCase{"UpAbove15GivesOne", "20\r\n0\r\n-3\r\n99\r\n7\r\n", {enter, up, enter, esc, 'Y'},
                 "1\r\n0\r\n-3\r\n99\r\n7\r\n"},
        SaveCase{"MissingLinesKeepTheirDefaults", "3\n4\n", {enter, enter, esc, 'Y'}, "3\r\n4\r\n9\r\n13\r\n12\r\n"},
        SaveCase{"ANonNumberIsZero", "abc\r\n 7 \r\n+8\r\n14x\r\n\r\n", {enter, enter, esc, 'Y'},
                 "0\r\n7\r\n8\r\n14\r\n0\r\n"},
        SaveCase{"AnOverLongLineIsOneColour",
                 "5" + std::string(200, '0') + "\r\n2\r\n3\r\n4\r\n5\r\n", {'2', enter, enter, esc, 'Y'},
                 "2147483647\r\n2\r\n3\r\n4\r\n5\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColorEditor, AsksBeforeSavingInABoxOnBrown) {
    open_editor();
    type({enter, enter, esc});
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(12, 23, "Do you want to save changes?", 0x6E));
    EXPECT_TRUE(r.shows(13, 23, "Enter (Y) or (N)", 0x6E));
}

TEST_F(ColorEditor, ACOLORSDATThatCannotBeWrittenIsSaid) {
    std::filesystem::create_directory(dir / "COLORS.DAT");
    open_editor();
    type({enter, up, enter, esc, 'Y'});
    Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(12, 23, "Cannot write COLORS.DAT! Try again?", 0x6E));
    // N gives up; the menu is back.
    open_editor();
    type({enter, up, enter, esc, 'Y', 'N'});
    r = run_setup();
    EXPECT_TRUE(r.shows(0, 32, "Marquel/2 Setup", 0x1E));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "COLORS.DAT"));
}

}  // namespace
