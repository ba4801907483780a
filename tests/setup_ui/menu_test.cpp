#include <array>
#include <vector>

#include "tests/setup_ui/toolkit_fixture.h"

namespace setup_ui_test {
namespace {

using BoxTest = ToolkitTest;

TEST_F(BoxTest, FrameStylesDrawCornersAndEdges) {
    struct Case {
        int style;
        std::array<uint8_t, 6> chars;  // top-left, horizontal, top-right, vertical, bottom-left, bottom-right
    };
    const Case cases[] = {
        {1, {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC}},
        {2, {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9}},
        {3, {' ', ' ', ' ', ' ', ' ', ' '}},
        {0, {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC}},
        {9, {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC}},
    };
    for (const Case& c : cases) {
        scr_clear(7, 0);
        scr_box(3, 7, 10, 20, c.style, false, 15, 1);
        const uint8_t a = 0x1F;
        EXPECT_EQ(cell(3, 10), (Cell{c.chars[0], a})) << c.style;
        EXPECT_EQ(cell(3, 20), (Cell{c.chars[2], a})) << c.style;
        EXPECT_EQ(cell(7, 10), (Cell{c.chars[4], a})) << c.style;
        EXPECT_EQ(cell(7, 20), (Cell{c.chars[5], a})) << c.style;
        for (int column = 11; column < 20; ++column) {
            EXPECT_EQ(cell(3, column), (Cell{c.chars[1], a})) << c.style;
            EXPECT_EQ(cell(7, column), (Cell{c.chars[1], a})) << c.style;
        }
        for (int row = 4; row < 7; ++row) {
            EXPECT_EQ(cell(row, 10), (Cell{c.chars[3], a})) << c.style;
            EXPECT_EQ(cell(row, 20), (Cell{c.chars[3], a})) << c.style;
            EXPECT_EQ(cell(row, 15), (Cell{' ', 0x07})) << "no fill: the inside is untouched";
        }
        EXPECT_EQ(cell(2, 10), (Cell{' ', 0x07}));
        EXPECT_EQ(cell(3, 21), (Cell{' ', 0x07}));
        EXPECT_EQ(cell(8, 20), (Cell{' ', 0x07}));
        EXPECT_EQ(cell(5, 9), (Cell{' ', 0x07}));
    }
}

TEST_F(BoxTest, FillBlanksTheInsideInTheSameColours) {
    fill_pattern();
    const Cell beside = cell(5, 21);
    scr_box(3, 7, 10, 20, 2, true, 0, 7);
    for (int row = 4; row < 7; ++row) {
        for (int column = 11; column < 20; ++column) EXPECT_EQ(cell(row, column), (Cell{' ', 0x70}));
    }
    EXPECT_EQ(cell(5, 10), (Cell{0xB3, 0x70}));
    EXPECT_EQ(cell(5, 21), beside);
}

TEST_F(BoxTest, ShadePatternsCoverTheRectangleEdgesIncluded) {
    const std::pair<int, uint8_t> cases[] = {{1, 0xB0}, {2, 0xB1}, {3, 0xB2}, {0, 0xB0}, {4, 0xB0}};
    for (const auto& [pattern, character] : cases) {
        scr_clear(7, 0);
        scr_shade(12, 15, 19, 59, 7, 6, pattern);
        for (int row = 11; row <= 16; ++row) {
            for (int column = 18; column <= 60; ++column) {
                const bool inside = row >= 12 && row <= 15 && column >= 19 && column <= 59;
                ASSERT_EQ(cell(row, column), inside ? (Cell{character, 0x67}) : (Cell{' ', 0x07}))
                    << pattern << ": " << row << "," << column;
            }
        }
    }
}

TEST_F(BoxTest, TitleScreenCentresTheTitleBetweenBars) {
    const std::pair<std::string_view, int> cases[] = {
        {"Marquel/2 Setup", 32}, {"Config File Setup", 31}, {"", 40}, {"X", 39}};
    for (const auto& [title, column] : cases) {
        fill_pattern();
        scr_title_screen(title);
        EXPECT_EQ(row_text(0, column, column + static_cast<int>(title.size()) - 1), title);
        for (std::size_t i = 0; i < title.size(); ++i) EXPECT_EQ(cell(0, column + static_cast<int>(i)).attr, 0x1E);
        if (column > 0) {
            EXPECT_EQ(cell(0, column - 1), (Cell{' ', 0x1E})) << title;
        }
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(cell(1, c), (Cell{' ', 0x70}));
            ASSERT_EQ(cell(24, c), (Cell{' ', 0x70}));
            ASSERT_EQ(cell(12, c), (Cell{' ', 0x1E}));
        }
    }
}

// The BBS-type list of the configuration form.
constexpr std::array<MenuItem, 7> bbs_items{{
    {"DOOR.SYS ", "1Dd"},
    {"TRIBBS   ", "2Tt"},
    {"PCBOARD  ", "3Pp"},
    {"SPITFIRE ", "4Ss"},
    {"WILDCAT! ", "5Ww"},
    {"RBBS     ", "6Rr"},
    {"WWIV     ", "7Vv"},
}};

using MenuTest = ToolkitTest;

TEST_F(MenuTest, DoubleFramedListWithShadowLandsWhereExpected) {
    scr_clear(14, 1);
    keyboard.probe([] {
        // rows 4-12, columns 19-31 shaded; frame rows 3-11, columns 20-32 on top of it.
        for (int row = 2; row <= 13; ++row) {
            for (int column = 18; column <= 33; ++column) {
                const bool frame = row >= 3 && row <= 11 && column >= 20 && column <= 32;
                const bool shade = row >= 4 && row <= 12 && column >= 19 && column <= 31;
                const Cell got = cell(row, column);
                const bool highlighted = row == 4 && column >= 22 && column <= 30;
                if (frame) {
                    ASSERT_EQ(got.attr, highlighted ? 0x31 : 0x70) << row << "," << column;
                } else if (shade) {
                    ASSERT_EQ(got, (Cell{0xB1, 0x10})) << row << "," << column;
                } else {
                    ASSERT_EQ(got, (Cell{' ', 0x1E})) << row << "," << column;
                }
            }
        }
        EXPECT_EQ(cell(3, 20).ch, 0xC9);
        EXPECT_EQ(cell(11, 32).ch, 0xBC);
        EXPECT_EQ(cell(3, 21).ch, 0xCD);
        EXPECT_EQ(cell(4, 20).ch, 0xBA);
        EXPECT_EQ(cell(4, 21), (Cell{' ', 0x70})) << "filled inside";
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(row_text(4 + i, 22, 30), bbs_items[static_cast<std::size_t>(i)].label);
            EXPECT_EQ(cell(4 + i, 22).attr, i == 0 ? 0x31 : 0x70) << i;
            EXPECT_EQ(cell(4 + i, 31), (Cell{' ', 0x70}));
        }
        EXPECT_TRUE(cursor_hidden());
    });
    keyboard.type({ch(13)});
    int selected = 99;
    EXPECT_EQ(scr_menu(4, 22, 1, bbs_items, menu_exit_keys, selected, false, true), 13);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(cursor_hidden()) << "stays hidden when the list ends";
}

TEST_F(MenuTest, WithoutBoxOnlyTheLabelsAreDrawn) {
    fill_pattern();
    std::vector<uint8_t> before = screen_bytes();
    keyboard.type({ch(13)});
    int selected = 0;
    scr_menu(4, 22, 0, bbs_items, menu_exit_keys, selected, false, true);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (row >= 4 && row <= 10 && column >= 22 && column <= 30) continue;
            const auto at = static_cast<std::size_t>((row * 80 + column) * 2);
            ASSERT_EQ(cell(row, column), (Cell{before[at], before[at + 1]})) << row << "," << column;
        }
    }
}

TEST_F(MenuTest, KeysMoveTheHighlightAndEndTheList) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        bool leave;
        std::vector<uint8_t> exit_keys;
        int code, selected, tones;
    };
    const std::vector<uint8_t> menu_keys(menu_exit_keys.begin(), menu_exit_keys.end());
    const Case cases[] = {
        {"enter at once", {ch(13)}, false, menu_keys, 13, 1, 0},
        {"up wraps to the last", {ext(72), ch(13)}, false, menu_keys, 13, 7, 0},
        {"down from the last wraps to the first", {ext(79), ext(80), ch(13)}, false, menu_keys, 13, 1, 0},
        {"down twice", {ext(80), ext(80), ch(13)}, false, menu_keys, 13, 3, 0},
        {"end then home", {ext(79), ext(71), ch(13)}, false, menu_keys, 13, 1, 0},
        {"left leaves with the selection", {ext(80), ext(75)}, true, menu_keys, 75, 2, 0},
        {"right leaves", {ext(77)}, true, menu_keys, 77, 1, 0},
        {"left moves up without leaving", {ext(75), ch(13)}, false, menu_keys, 13, 7, 0},
        {"right moves down without leaving", {ext(77), ext(77), ch(13)}, false, menu_keys, 13, 3, 0},
        {"hot key of the selected item", {ch('1'), ch(13)}, false, menu_keys, 13, 1, 0},
        {"hot keys move the highlight", {ch('P'), ch('w'), ch(13)}, false, menu_keys, 13, 5, 0},
        {"hot keys match exact case only", {ch('t'), ch('T'), ch(13)}, false, menu_keys, 13, 2, 0},
        {"esc ends and keeps the selection", {ext(80), ch(27)}, false, menu_keys, 27, 2, 0},
        {"esc not in the set beeps", {ch(27), ch(13)}, false, {61, 68}, 13, 1, 1},
        {"f3", {ext(80), ext(61)}, false, menu_keys, 61, 2, 0},
        {"f10", {ext(68)}, false, menu_keys, 68, 1, 0},
        {"typed = and D are no exit keys", {ch('='), ch('X'), ch(13)}, false, menu_keys, 13, 1, 2},
        {"an unknown scan code beeps", {ext(60), ext(83), ch(13)}, false, menu_keys, 13, 1, 2},
        {"28 is no enter here", {ch(28), ch(13)}, false, menu_keys, 13, 1, 1},
        {"f10 as an exit key only when listed", {ext(68), ch(27)}, false, {27}, 27, 1, 1},
    };
    for (const Case& c : cases) {
        scr_clear(14, 1);
        screen.tones = 0;
        keyboard.type({});
        for (const uint16_t k : c.keys) keyboard.type({k});
        int selected = -1;
        const int code = scr_menu(4, 22, 1, bbs_items, c.exit_keys, selected, c.leave, true);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(selected, c.selected) << c.name;
        EXPECT_EQ(tones(), c.tones) << c.name;
        EXPECT_TRUE(keyboard.done()) << c.name << ": ended early";
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(cell(4 + i, 22).attr, i + 1 == c.selected ? 0x31 : 0x70) << c.name << " item " << i + 1;
            EXPECT_EQ(cell(4 + i, 30).attr, i + 1 == c.selected ? 0x31 : 0x70) << c.name << " item " << i + 1;
        }
    }
}

TEST_F(MenuTest, TheFirstItemIsSelectedWhateverThePlaceHeld) {
    keyboard.type({ch(13)});
    int selected = 5;
    scr_menu(3, 15, 2, std::span<const MenuItem>(bbs_items).first(3), menu_exit_keys, selected, true, true);
    EXPECT_EQ(selected, 1);
    // Single frame one row above and two columns left of the labels.
    EXPECT_EQ(cell(2, 13).ch, 0xDA);
    EXPECT_EQ(cell(6, 13).ch, 0xC0);
    EXPECT_EQ(cell(6, 25).ch, 0xD9);  // labels 9 wide from column 15
}

TEST_F(MenuTest, AListOfNoItemsStillEnds) {
    keyboard.type({ext(80), ch('1'), ch(13)});
    int selected = 5;
    EXPECT_EQ(scr_menu(3, 15, 2, std::span<const MenuItem>{}, menu_exit_keys, selected, false, false), 13);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(tones(), 1) << "the hot key finds nothing";
}

}  // namespace
}  // namespace setup_ui_test
