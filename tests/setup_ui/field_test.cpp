#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/setup_ui/toolkit_fixture.h"

namespace setup_ui_test {
namespace {

using FieldSettingsTest = ToolkitTest;

int field(int op, int a = 0, int b = 0, int c = 0, int d = 0, char* buffer = nullptr, uint8_t fill = 0) {
    return scr_field(op, fill, a, b, c, d, buffer);
}

TEST_F(FieldSettingsTest, OperationsSetTheSharedSettings) {
    field(1, 14, 4, 12, 5);
    field(2, 3, 1);
    field(3, 0, 7, 23, 60);
    const FieldSettings& s = field_settings;
    EXPECT_EQ(s.text.fg, 14);
    EXPECT_EQ(s.text.bg, 4);
    EXPECT_EQ(s.typed.fg, 12);
    EXPECT_EQ(s.typed.bg, 5);
    EXPECT_EQ(s.fill.fg, 3);
    EXPECT_EQ(s.fill.bg, 1);
    EXPECT_EQ(s.ins.fg, 0);
    EXPECT_EQ(s.ins.bg, 7);
    EXPECT_EQ(s.ins_row, 23);
    EXPECT_EQ(s.ins_column, 60);

    char keys[] = {27, 59, 68, 13, 9, 15};
    field(9, 6, 0, 0, 0, keys);
    EXPECT_EQ(std::vector<uint8_t>(s.exit_keys.begin(), s.exit_keys.begin() + 7),
              (std::vector<uint8_t>{27, 59, 68, 13, 9, 15, 0}));

    for (const int nothing : {4, 5, 10, 99, -1}) {
        char buffer[4] = {'a', 'b', 'c', 0};
        EXPECT_EQ(field(nothing, 1, 2, 3, 4, buffer), 0);
        EXPECT_EQ(std::string(buffer), "abc");
        EXPECT_EQ(s.text.fg, 14) << nothing;
        EXPECT_EQ(s.ins_row, 23) << nothing;
        EXPECT_EQ(s.exit_keys[0], 27) << nothing;
    }

    field(0);
    EXPECT_EQ(s.text.fg, 7);
    EXPECT_EQ(s.text.bg, 0);
    EXPECT_EQ(s.typed.fg, 15);
    EXPECT_EQ(s.typed.bg, 0);
    EXPECT_EQ(s.fill.fg, 2);
    EXPECT_EQ(s.fill.bg, 0);
    EXPECT_EQ(s.ins.fg, 14);
    EXPECT_EQ(s.ins.bg, 0);
    EXPECT_EQ(s.ins_row, 24);
    EXPECT_EQ(s.ins_column, 70);
    EXPECT_EQ(s.exit_keys, (std::array<uint8_t, 16>{}));
    EXPECT_EQ(s.fixed_exit_key, 13);
}

TEST_F(FieldSettingsTest, ExitKeysReplaceTheCallersPartOnlyAndNeverOverrun) {
    char many[20];
    for (int i = 0; i < 20; ++i) many[i] = static_cast<char>(100 + i);
    field(9, 20, 0, 0, 0, many);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(field_settings.exit_keys[static_cast<std::size_t>(i)], 100 + i);
    char two[] = {9, 15};
    field(9, 2, 0, 0, 0, two);
    EXPECT_EQ(field_settings.exit_keys[1], 15);
    EXPECT_EQ(field_settings.exit_keys[2], 0) << "the rest of the caller's entries become 0";
    EXPECT_EQ(field_settings.exit_keys[15], 0);
    field(9, 0, 0, 0, 0, two);
    EXPECT_EQ(field_settings.exit_keys[0], 0);
    EXPECT_EQ(field_settings.fixed_exit_key, 13) << "Enter stays";
}

TEST_F(FieldSettingsTest, ClearZeroesExactlyTheCount) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    field(8, 5, 0, 0, 0, buffer);
    EXPECT_EQ(std::string(buffer, 8), std::string(5, '\0') + "xxx");
    field(8, 0, 0, 0, 0, buffer);
    field(8, -4, 0, 0, 0, buffer);
    field(8, 5);  // no buffer: nothing
    EXPECT_EQ(buffer[5], 'x');
}

// A field at row 6, column 26 with the start-up settings of the setup program.
class FieldEditTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        field(1, 14, 4, 15, 2);  // text yellow on red, typed white on green (told apart)
        field(2, 2, 0);
        field(3, 0, 7, 24, 70);
        char keys[] = {27, 59, 68, 13, 9, 15};
        field(9, 6, 0, 0, 0, keys);
        scr_clear(14, 1);
    }
    static constexpr int row = 6;
    static constexpr int start = 26;

    int edit(int max, std::string_view initial, bool digits = false) {
        buffer.assign(static_cast<std::size_t>(max) + 1, '\0');
        std::memcpy(buffer.data(), initial.data(), initial.size());
        return scr_field(digits ? 7 : 6, 0xB2, row, start, 0, max, buffer.data());
    }
    std::string content() const { return buffer.data(); }
    // The field's cells as characters.
    static std::string shown(int max) { return row_text(row, start, start + max - 1); }
    // Probe: the cursor stands at this column of the field row.
    void expect_cursor_at(int column, const char* what) {
        keyboard.probe([column, what] {
            EXPECT_EQ(bios_cursor().row, row) << what;
            EXPECT_EQ(bios_cursor().column, column) << what;
        });
    }

    std::vector<char> buffer;
};

TEST_F(FieldEditTest, EnteringDrawsTheStripTheContentAndTheIndicator) {
    keyboard.probe([] {
        EXPECT_EQ(shown(12), "MARQUEL2\xB2\xB2\xB2\xB2");
        for (int i = 0; i < 8; ++i) EXPECT_EQ(cell(row, start + i).attr, 0x4E);
        for (int i = 8; i < 12; ++i) EXPECT_EQ(cell(row, start + i).attr, 0x02);
        EXPECT_EQ(cell(row, start + 12), (Cell{' ', 0x1E})) << "nothing past the field";
        EXPECT_EQ(row_text(24, 70, 72), "INS");
        EXPECT_EQ(cell(24, 70).attr, 0x70);
        EXPECT_EQ(bios_cursor(), (Cursor{row, start, 6, 7})) << "at the start, whatever the content, shown";
    });
    keyboard.type({ch(13)});
    EXPECT_EQ(edit(12, "MARQUEL2"), 13);
    EXPECT_EQ(content(), "MARQUEL2");
}

TEST_F(FieldEditTest, KeysEditTheContent) {
    struct Case {
        const char* name;
        int max;
        bool digits;
        std::string_view initial;
        std::vector<uint16_t> keys;
        std::string_view content;
        int code;
        int tones;
    };
    const Case cases[] = {
        {"typing inserts at the start", 12, false, "DAT", {ch('X'), ch('Y'), ch(13)}, "XYDAT", 13, 0},
        {"full field in insert mode beeps", 4, false, "ABCD", {ch('X'), ch(13)}, "ABCD", 13, 1},
        {"at end a letter beeps", 12, false, "MARQUEL2.DAT", {ext(79), ch('x'), ch(13)}, "MARQUEL2.DAT", 13, 1},
        {"at end in overwrite mode too", 12, false, "MARQUEL2.DAT", {ext(82), ext(79), ch('x'), ch(13)}, "MARQUEL2.DAT", 13, 1},
        {"at end an exit character ends", 12, false, "MARQUEL2.DAT", {ext(79), ch(';')}, "MARQUEL2.DAT", 59, 0},
        {"before end ; is typed", 12, false, "", {ch(';'), ch(13)}, ";", 13, 0},
        {"digits: letters beep", 4, true, "", {ch('1'), ch('2'), ch('a'), ch(9)}, "12", 9, 1},
        {"digits: D ends like F10", 4, true, "", {ch('7'), ch('D')}, "7", 68, 0},
        {"overwrite replaces and lengthens", 6, false, "ABC", {ext(82), ext(77), ch('x'), ch('y'), ch('z'), ch(13)}, "Axyz", 13, 0},
        {"del on B", 8, false, "ABCD", {ext(77), ext(83), ch(13)}, "ACD", 13, 0},
        {"del at end does nothing", 8, false, "AB", {ext(79), ext(83), ch(13)}, "AB", 13, 0},
        {"backspace after D", 8, false, "ABCD", {ext(79), ch(8), ch(13)}, "ABC", 13, 0},
        {"backspace at start does nothing", 8, false, "ABCD", {ch(8), ext(75), ch(13)}, "ABCD", 13, 0},
        {"right stops at the content's end", 8, false, "AB", {ext(77), ext(77), ext(77), ch('x'), ch(13)}, "ABx", 13, 0},
        {"home after end", 8, false, "AB", {ext(79), ext(71), ch('x'), ch(13)}, "xAB", 13, 0},
        {"left and insert in the middle", 8, false, "AC", {ext(79), ext(75), ch('B'), ch(13)}, "ABC", 13, 0},
        {"unlisted scan code beeps", 8, false, "", {ext(72), ext(60), ext(15)}, "", 15, 2},
        {"esc ends", 8, false, "AB", {ch('x'), ch(27)}, "xAB", 27, 0},
        {"ctrl-a beeps, ctrl-o ends", 8, false, "", {ch(1), ch(15)}, "", 15, 1},
        {"f1 and f10 end", 8, false, "Q", {ext(59)}, "Q", 59, 0},
        {"codes above 127 are typed", 8, false, "", {ch(0xE9), ch(0xFF), ch(13)}, "\xE9\xFF", 13, 0},
        {"zero max length", 0, false, "", {ch('a'), ch(13)}, "", 13, 1},
    };
    for (const Case& c : cases) {
        screen.tones = 0;
        for (const uint16_t k : c.keys) keyboard.type({k});
        EXPECT_EQ(edit(c.max, c.initial, c.digits), c.code) << c.name;
        EXPECT_EQ(content(), c.content) << c.name;
        EXPECT_EQ(tones(), c.tones) << c.name;
        EXPECT_TRUE(keyboard.done()) << c.name << ": ended early";
        // The rest of the buffer is kept zero.
        for (std::size_t i = c.content.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\0') << c.name;
        // What the field shows is the content, then the fill.
        std::string expected(c.content);
        expected.resize(static_cast<std::size_t>(c.max), '\xB2');
        EXPECT_EQ(shown(c.max), expected) << c.name;
    }
}

TEST_F(FieldEditTest, DelLeavesTheFillAfterTheContentAndTheCursorInPlace) {
    keyboard.type({ext(77), ext(83)});
    keyboard.probe([] {
        EXPECT_EQ(shown(6), "ACD\xB2\xB2\xB2");
        EXPECT_EQ(cell(row, start + 3), (Cell{0xB2, 0x02})) << "fill colours";
        EXPECT_EQ(cell(row, start + 1), (Cell{'C', 0x4E}));
        EXPECT_EQ(bios_cursor().column, start + 1) << "on the C";
    });
    keyboard.type({ext(79), ch(8)});
    keyboard.probe([] {
        EXPECT_EQ(shown(6), "AC\xB2\xB2\xB2\xB2");
        EXPECT_EQ(bios_cursor().column, start + 2) << "after the C";
    });
    keyboard.type({ext(59)});
    EXPECT_EQ(edit(6, "ABCD"), 59);
    EXPECT_EQ(content(), "AC");
}

TEST_F(FieldEditTest, InsertShowsTheTypedCharacterInTheTypedColours) {
    keyboard.type({ch('X')});
    keyboard.probe([] {
        EXPECT_EQ(cell(row, start), (Cell{'X', 0x2F})) << "typed colours";
        EXPECT_EQ(cell(row, start + 1), (Cell{'A', 0x4E}));
        EXPECT_EQ(bios_cursor().column, start + 1);
    });
    keyboard.type({ch('Y')});
    keyboard.probe([] {
        EXPECT_EQ(cell(row, start), (Cell{'X', 0x4E})) << "the earlier one is plain text again";
        EXPECT_EQ(cell(row, start + 1), (Cell{'Y', 0x2F}));
    });
    keyboard.type({ext(82), ch('Z')});
    keyboard.probe([] {
        EXPECT_EQ(cell(row, start + 2), (Cell{'Z', 0x4E})) << "overwrite prints in the text colours";
        EXPECT_EQ(bios_cursor().column, start + 3);
    });
    keyboard.type({ch(13)});
    EXPECT_EQ(edit(6, "AB"), 13);
    EXPECT_EQ(content(), "XYZB");
}

TEST_F(FieldEditTest, InsTogglesTheIndicator) {
    keyboard.type({ext(79), ext(82)});
    keyboard.probe([] {
        EXPECT_EQ(row_text(24, 70, 72), "   ");
        EXPECT_EQ(cell(24, 70).attr, 0x70) << "indicator foreground on light grey";
        EXPECT_EQ(bios_cursor(), (Cursor{row, start + 2, 6, 7})) << "back where it was, shown";
    });
    keyboard.type({ext(82)});
    keyboard.probe([] {
        EXPECT_EQ(row_text(24, 70, 72), "INS");
        EXPECT_EQ(cell(24, 70).attr, 0x70);
    });
    keyboard.type({ext(82), ext(59)});
    EXPECT_EQ(edit(6, "AB"), 59);
    // Insert mode is not remembered: the next field starts with "INS".
    keyboard.probe([] { EXPECT_EQ(row_text(24, 70, 72), "INS"); });
    keyboard.type({ch('Q'), ch(13)});
    EXPECT_EQ(edit(6, "AB"), 13);
    EXPECT_EQ(content(), "QAB") << "insert mode again";
}

TEST_F(FieldEditTest, AnOverlongContentIsCutToTheField) {
    buffer.assign(8, '\0');
    std::memcpy(buffer.data(), "ABCDEFG", 7);  // 7 characters for a field of 4
    keyboard.type({ext(79), ch('x'), ch(13)});
    EXPECT_EQ(scr_field(6, 0xB2, row, start, 0, 4, buffer.data()), 13);
    EXPECT_EQ(content(), "ABCD");
    EXPECT_EQ(tones(), 1);
    EXPECT_EQ(shown(4), "ABCD");
    EXPECT_EQ(cell(row, start + 4), (Cell{' ', 0x1E}));
}

using YesNoTest = ToolkitTest;

TEST_F(YesNoTest, OnlyYOrNAnswersAndTheScreenComesBack) {
    struct Case {
        std::vector<uint16_t> keys;
        char answer;
    };
    const Case cases[] = {
        {{ch('y')}, 'Y'},
        {{ch('N')}, 'N'},
        {{ch('x'), ch(13), ch(27), ext(21), ext(49), ch('n')}, 'N'},
        {{ch('1'), ext(59), ch('Y')}, 'Y'},
    };
    for (const Case& c : cases) {
        fill_pattern();
        const std::vector<uint8_t> before = screen_bytes();
        screen.tones = 0;
        for (const uint16_t k : c.keys) keyboard.type({k});
        EXPECT_EQ(scr_yes_no("Do you want to save changes?", 14, 6), c.answer);
        EXPECT_EQ(screen_bytes(), before);
        EXPECT_EQ(tones(), 0) << "other keys are ignored without a tone";
        EXPECT_TRUE(cursor_shown());
        EXPECT_TRUE(keyboard.done());
    }
}

TEST_F(YesNoTest, TheBoxAndItsShade) {
    scr_clear(7, 0);
    keyboard.probe([] {
        EXPECT_EQ(row_text(12, 23, 50), "Do you want to save changes?");
        EXPECT_EQ(row_text(13, 23, 38), "Enter (Y) or (N)");
        EXPECT_EQ(cell(12, 23).attr, 0x6E);
        EXPECT_EQ(cell(11, 20), (Cell{0xDA, 0x6E}));
        EXPECT_EQ(cell(14, 60), (Cell{0xD9, 0x6E}));
        EXPECT_EQ(cell(12, 21), (Cell{' ', 0x6E}));
        EXPECT_EQ(cell(15, 19), (Cell{0xB2, 0x67})) << "the shade below and left of the box";
        EXPECT_EQ(cell(12, 19), (Cell{0xB2, 0x67}));
        EXPECT_EQ(cell(15, 59), (Cell{0xB2, 0x67}));
        EXPECT_EQ(cell(15, 60), (Cell{' ', 0x07}));
        EXPECT_EQ(cell(11, 19), (Cell{' ', 0x07}));
        EXPECT_TRUE(cursor_hidden());
    });
    keyboard.type({ch('y')});
    EXPECT_EQ(scr_yes_no("Do you want to save changes?", 14, 6), 'Y');
}

}  // namespace
}  // namespace setup_ui_test
