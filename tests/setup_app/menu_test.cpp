// Start-up, the menu bar and its three drop-downs, the Quit dialog, the
// About box and the way out.
#include <ostream>
#include <string>
#include <vector>

#include "tests/setup_app/setup_fixture.h"

namespace {

using namespace setup_test;

constexpr int screen_attr = 0x1E;     // yellow on blue
constexpr int bar_attr = 0x70;        // black on light grey
constexpr int highlight_attr = 0x31;  // blue on cyan
constexpr int button_attr = 0x74;     // red on light grey

TEST_F(SetupTest, StartsOnTheTitleScreenWithTheSetupDropDownOpen) {
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(0, 32, "Marquel/2 Setup", screen_attr));
    EXPECT_TRUE(r.shows(24, 0, std::string(80, ' '), bar_attr));
    // The bar: Setup active, the others plain.
    EXPECT_TRUE(r.shows(1, 0, std::string(13, ' '), bar_attr));
    EXPECT_TRUE(r.shows(1, 13, " Setup ", highlight_attr));
    EXPECT_TRUE(r.shows(1, 20, " ", bar_attr));
    EXPECT_TRUE(r.shows(1, 21, " Quit ", bar_attr));
    EXPECT_TRUE(r.shows(1, 27, " ", bar_attr));
    EXPECT_TRUE(r.shows(1, 28, " About ", bar_attr));
    // The drop-down: single frame rows 2-6, columns 13-31, first item selected.
    EXPECT_TRUE(r.shows(2, 13, "\xDA", bar_attr));
    EXPECT_TRUE(r.shows(6, 31, "\xD9", bar_attr));
    EXPECT_TRUE(r.shows(3, 15, " Setup Door    ", highlight_attr));
    EXPECT_TRUE(r.shows(4, 15, " Setup Batch   ", bar_attr));
    EXPECT_TRUE(r.shows(5, 15, " Setup Colors  ", bar_attr));
    // The shade one row below and one column left of the box.
    EXPECT_EQ(r.cell(7, 12), (Cell{0xB1, 0x10}));
    EXPECT_FALSE(r.cursor_visible);
    EXPECT_EQ(r.bells, 0);
}


enum class Open { setup, quit, about };

// The drop-down that is open, judged by the bar and the selected item; the
// other two must have left nothing behind.
void expect_open(const Shot& r, Open which, std::string_view selected_setup_item = " Setup Door    ") {
    const bool setup = which == Open::setup, quit = which == Open::quit, about = which == Open::about;
    EXPECT_TRUE(r.shows(1, 13, " Setup ", setup ? highlight_attr : bar_attr));
    EXPECT_TRUE(r.shows(1, 21, " Quit ", quit ? highlight_attr : bar_attr));
    EXPECT_TRUE(r.shows(1, 28, " About ", about ? highlight_attr : bar_attr));
    if (setup) {
        const int row = selected_setup_item == " Setup Door    " ? 3 : selected_setup_item == " Setup Batch   " ? 4 : 5;
        EXPECT_TRUE(r.shows(row, 15, selected_setup_item, highlight_attr));
    } else {
        EXPECT_EQ(r.text(4, 15, 5), std::string(5, ' '));
    }
    EXPECT_EQ(r.shows(3, 23, " Quit  ", highlight_attr), quit);
    EXPECT_EQ(r.shows(3, 30, " About ", highlight_attr), about);
    if (setup) {
        EXPECT_EQ(r.text(3, 32, 10), std::string(10, ' '));
    }
}

struct MoveCase {
    const char* name;
    std::vector<uint16_t> keys;
    Open open;
    const char* setup_item;
    int bells;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MenuMoves : public SetupTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoves, LeaveTheRightDropDownOpen) {
    const MoveCase& c = GetParam();
    for (const uint16_t k : c.keys) script.keys.push_back(k);
    const Shot r = run_setup();
    ASSERT_EQ(r.exit_code, keys_used_up);
    expect_open(r, c.open, c.setup_item);
    EXPECT_EQ(r.bells, c.bells);
}

using namespace keys;
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuMoves,
    ::testing::Values(
        MoveCase{"RightOpensQuit", {right}, Open::quit, "", 0},
        MoveCase{"RightTwiceOpensAbout", {right, right}, Open::about, "", 0},
        MoveCase{"RightThreeTimesComesBackToSetup", {right, right, right}, Open::setup, " Setup Door    ", 0},
        MoveCase{"LeftOnSetupOpensAbout", {left}, Open::about, "", 0},
        MoveCase{"LeftFromQuitBackToSetup", {right, left}, Open::setup, " Setup Door    ", 0},
        MoveCase{"TwoOnlyMovesTheHighlight", {'2'}, Open::setup, " Setup Batch   ", 0},
        MoveCase{"UpFromTheFirstItemWraps", {up}, Open::setup, " Setup Colors  ", 0},
        MoveCase{"F10ReopensWithTheFirstItem", {down, f10}, Open::setup, " Setup Door    ", 0},
        MoveCase{"F10InQuitReopensQuit", {right, f10}, Open::quit, "", 0},
        MoveCase{"ATypedEqualsIsNoF3", {'='}, Open::setup, " Setup Door    ", 1},
        MoveCase{"AKeyWithoutMeaningGivesTheTone", {'x', 'y'}, Open::setup, " Setup Door    ", 2},
        MoveCase{"RightInAboutOpensSetup", {left, right}, Open::setup, " Setup Door    ", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The farewell: row 0 yellow on blue with the line at column 23, the rest
// white on black, the command prompt to come on row 1.
void expect_farewell(const Shot& r) {
    ASSERT_EQ(r.exit_code, 0);
    std::string row0(80, ' ');
    row0.replace(23, 35, "THANK YOU FOR USING MARQUEL/2 SETUP");
    EXPECT_TRUE(r.shows(0, 0, row0, 0x1E));
    for (int row = 1; row < 25; ++row) EXPECT_TRUE(r.shows(row, 0, std::string(80, ' '), 0x0F)) << "row " << row;
    EXPECT_EQ(r.cursor_row, 1);
    EXPECT_EQ(r.cursor_col, 0);
    EXPECT_TRUE(r.cursor_visible);
}

struct EndCase {
    const char* name;
    std::vector<uint16_t> keys;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class MenuEnds : public SetupTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(MenuEnds, WithTheFarewellAndExitCodeZero) {
    for (const uint16_t k : GetParam().keys) script.keys.push_back(k);
    expect_farewell(run_setup());
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuEnds,
                         ::testing::Values(EndCase{"EscInSetup", {esc}}, EndCase{"F3InSetup", {f3}},
                                           EndCase{"EscInQuit", {right, esc}}, EndCase{"F3InAbout", {left, f3}},
                                           EndCase{"OkInTheQuitDialog", {right, enter, enter}},
                                           EndCase{"QuitByItsHotKey", {right, 'q', enter, 0x1C00}},
                                           EndCase{"ShiftTabTwiceIsOkAgain", {right, enter, shift_tab, shift_tab, enter}},
                                           EndCase{"AfterCancellingOnce", {right, enter, tab, enter, enter, enter}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the Quit dialog and the About box ---------------------------------------

TEST_F(SetupTest, TheQuitDialogStartsOnOkAndTabMovesTheFocus) {
    Shot r = run_setup({right, enter});
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(7, 13, "\xC9", 0x1F));
    EXPECT_TRUE(r.shows(11, 66, "\xBC", 0x1F));
    EXPECT_TRUE(r.shows(7, 14, " Quit ", 0x1C));
    EXPECT_TRUE(r.shows(9, 23, ">>> OK <<<", button_attr));
    EXPECT_TRUE(r.shows(9, 45, "  Cancel  ", button_attr));
    EXPECT_FALSE(r.cursor_visible);

    r = run_setup({right, enter, tab});
    EXPECT_TRUE(r.shows(9, 23, "    OK    ", button_attr));
    EXPECT_TRUE(r.shows(9, 45, ">>Cancel<<", button_attr));
    // Keys without meaning change nothing and sound nothing.
    r = run_setup({right, enter, tab, 'x', up, shift_tab, 'y'});
    EXPECT_TRUE(r.shows(9, 23, ">>> OK <<<", button_attr));
    EXPECT_EQ(r.bells, 0);
}

TEST_F(SetupTest, CancelAndEscCloseOnlyTheQuitDialog) {
    const Shot before = run_setup({right});
    for (const auto& keys : {std::vector<uint16_t>{right, enter, tab, enter}, {right, enter, esc}}) {
        for (const uint16_t k : keys) script.keys.push_back(k);
        const Shot r = run_setup();
        ASSERT_EQ(r.exit_code, keys_used_up);
        EXPECT_TRUE(r.same_screen(before));
    }
}

TEST_F(SetupTest, TheAboutBoxShowsTheCreditsUntilEnterOrEsc) {
    Shot r = run_setup({left, enter});
    ASSERT_EQ(r.exit_code, keys_used_up);
    EXPECT_TRUE(r.shows(7, 14, " About ", 0x1C));
    EXPECT_TRUE(r.shows(22, 13, "\xC8", 0x1F));
    EXPECT_TRUE(r.shows(20, 35, ">>> OK <<<", button_attr));
    // The credits in their rows and colours, on blue.
    const struct { int row, col, attr; } credits[] = {{9, 22, 0x1E}, {10, 15, 0x14}, {13, 25, 0x1E},
                                                      {14, 20, 0x14}, {15, 30, 0x14}, {17, 16, 0x12}};
    for (const auto& c : credits) {
        EXPECT_NE(r.cell(c.row, c.col).ch, ' ') << "row " << c.row;
        EXPECT_EQ(r.cell(c.row, c.col).attr, c.attr) << "row " << c.row;
    }
    EXPECT_NE(r.text(9, 22, 40).find("Marquel/2 Setup"), std::string::npos);
    EXPECT_NE(r.text(10, 15, 50).find("1995"), std::string::npos);
    EXPECT_NE(r.text(14, 20, 45).find("1995"), std::string::npos);

    const Shot waiting = run_setup({left, enter, tab, shift_tab, 'x'});
    EXPECT_TRUE(waiting.same_screen(r));
    EXPECT_EQ(waiting.bells, 0);

    const Shot before = run_setup({left});
    for (const uint16_t close : {enter, esc, uint16_t{0x1C00}}) {
        script.keys = {left, enter, close};
        EXPECT_TRUE(run_setup().same_screen(before));
    }
}

// --- the editors lead back to the menu -----------------------------------------

TEST_F(SetupTest, AfterEachEditorTheTitleScreenComesBackWithSetupOpen) {
    const Shot start = run_setup();
    const std::vector<std::vector<uint16_t>> ways_out = {
        {enter, esc, esc},       // the configuration form: Esc in the pick list, then in a field
        {'2', enter, esc},       // the batch form
        {'3', enter, esc},       // the colour editor, nothing chosen
        {right, left, down, enter, esc},  // left from Quit, then the batch form
    };
    for (const auto& keys : ways_out) {
        for (const uint16_t k : keys) script.keys.push_back(k);
        const Shot r = run_setup();
        ASSERT_EQ(r.exit_code, keys_used_up);
        EXPECT_TRUE(r.same_screen(start)) << r.chars[0];
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
