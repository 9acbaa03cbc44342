#include "services/text_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/display_memory.h"
#include "services/error.h"
#include "tests/support/fake_host.h"
#include "tests/support/picture.h"

namespace {

// The glyph rows as the picture fixture writes them, read bit by bit.
std::vector<std::string> glyphRows(unsigned char code)
{
    std::vector<std::string> rows;
    for (std::uint8_t bits : glyph(code)) {
        std::string row;
        for (int x = 0; x < 8; ++x) row += (bits >> (7 - x)) & 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Reads `length` cells back as text: each cell is matched pixel by pixel against the glyphs,
// printable ASCII first (so a blank cell reads as a space); '~' stands for no match.
std::string textAt(const DisplayMemory& memory, int row, int column, int length)
{
    std::string text;
    for (int c = column; c < column + length; ++c) {
        const auto cell = regionRows(memory, 8 * (c - 1), 8 * (row - 1), 8, 8);
        char found = '~';
        for (int code = 32; code < 32 + 256 && found == '~'; ++code)
            if (cell == glyphRows(static_cast<unsigned char>(code % 256))) found = static_cast<char>(code % 256);
        text += found;
    }
    return text;
}

// A screen where every pixel row has its own pattern, so a misplaced row shows.
DisplayMemory stripedScreen()
{
    DisplayMemory memory{};
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) setPixelOf(memory, x, y, ((x * 7 + y * 13) % 5) < 2);
    return memory;
}

class TextLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        displayMemory().fill(0);
        homeTextCursor();
    }
    FakeHost fakeHost;
};

TEST(GlyphTable, BlockElementsAndBlanksHaveTheirFixedShapes)
{
    struct Case {
        unsigned char code;
        Glyph rows;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {' ', {0, 0, 0, 0, 0, 0, 0, 0}},
        {255, {0, 0, 0, 0, 0, 0, 0, 0}},
        {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {220, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {221, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
        {222, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
        {223, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph(c.code), c.rows) << "code " << int(c.code);
}

TEST(GlyphTable, EveryOtherCodeShowsSomething)
{
    for (int code = 1; code < 255; ++code) {
        if (code == ' ') continue;
        const Glyph& rows = glyph(static_cast<unsigned char>(code));
        bool lit = false;
        for (std::uint8_t bits : rows) lit = lit || bits != 0;
        EXPECT_TRUE(lit) << "code " << code << " has a blank glyph";
    }
}

TEST(GlyphTable, PrintableAsciiGlyphsAreAllDifferent)
{
    for (int a = '!'; a <= '~'; ++a)
        for (int b = a + 1; b <= '~'; ++b)
            EXPECT_NE(glyph(static_cast<unsigned char>(a)), glyph(static_cast<unsigned char>(b)))
                << "'" << char(a) << "' and '" << char(b) << "' look the same";
}

TEST_F(TextLayer, GlyphReplacesTheWholeCell)
{
    drawRows(displayMemory(), 0, 0, std::vector<std::string>(9, std::string(16, '#')));
    printText("A");
    auto expected = glyphRows('A');
    for (auto& row : expected) row += "########";
    expected.push_back(std::string(16, '#'));
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0, expected));
    EXPECT_EQ(textCursorColumn(), 2);
}

TEST_F(TextLayer, CellsLieOnTheirRowAndColumn)
{
    setTextCursor(13, 40);
    printText("Hi");
    EXPECT_EQ(textAt(displayMemory(), 13, 39, 4), " Hi ");
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 95), 0);
    EXPECT_EQ(countWhite(displayMemory(), 0, 104, 639, 199), 0);
    EXPECT_EQ(countWhite(displayMemory(), 312, 96, 327, 103),
              countWhite(displayMemory(), 0, 0, 639, 199));
}

TEST_F(TextLayer, CursorOutsideTheGridIsRefusedWithError5)
{
    const std::pair<int, int> bad[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}};
    for (auto [row, column] : bad) {
        try {
            setTextCursor(row, column);
            ADD_FAILURE() << "row " << row << " column " << column << " was accepted";
        } catch (const ZelError& error) {
            EXPECT_EQ(error.number(), 5);
        }
    }
    setTextCursor(25, 80);
    EXPECT_EQ(textCursorRow(), 25);
    EXPECT_EQ(textCursorColumn(), 80);
}

TEST_F(TextLayer, WrapAndLineEndMoveTheCursor)
{
    struct Case {
        const char* what;
        int row, column;
        std::string text;
        bool withLineEnd;
        int endRow, endColumn;
    };
    const Case cases[] = {
        {"text within the row", 1, 1, "AB", false, 1, 3},
        {"last column reached", 1, 79, "AB", false, 1, 81},
        {"too long for the rest of the row", 1, 80, "AB", false, 2, 3},
        {"longer than a row from column 1", 1, 1, std::string(85, 'x'), false, 2, 6},
        {"line end mid-window", 5, 30, "A", true, 6, 1},
        {"empty line is a line end alone", 3, 7, "", true, 4, 1},
        {"line end on row 24", 24, 1, "A", true, 24, 1},
        {"line end on row 25", 25, 5, "A", true, 24, 1},
        {"exactly fills the row", 2, 1, std::string(80, 'y'), true, 3, 1},
    };
    for (const Case& c : cases) {
        setTextCursor(c.row, c.column);
        if (c.withLineEnd) printLine(c.text);
        else printText(c.text);
        EXPECT_EQ(textCursorRow(), c.endRow) << c.what;
        EXPECT_EQ(textCursorColumn(), c.endColumn) << c.what;
    }
}

TEST_F(TextLayer, PrintingPastColumn80ContinuesOnTheNextRow)
{
    setTextCursor(4, 80);
    printText("P");
    printText("Q");
    EXPECT_EQ(textAt(displayMemory(), 4, 80, 1), "P");
    EXPECT_EQ(textAt(displayMemory(), 5, 1, 2), "Q ");
}

TEST_F(TextLayer, TextOnRow25LeavesTheWindowUntouched)
{
    displayMemory() = stripedScreen();
    const DisplayMemory before = displayMemory();
    setTextCursor(25, 60);
    printText("nineteen characters");
    EXPECT_EQ(textAt(displayMemory(), 25, 60, 19), "nineteen characters");
    DisplayMemory expected = before;
    for (int y = 192; y < 200; ++y)
        for (int x = 59 * 8; x < 78 * 8; ++x) setPixelOf(expected, x, y, pixelOf(displayMemory(), x, y));
    EXPECT_TRUE(sameScreen(displayMemory(), expected));
}

TEST_F(TextLayer, ScrollMovesThePictureUpAndKeepsRow25)
{
    for (int startRow : {24, 25}) {
        displayMemory() = stripedScreen();
        const DisplayMemory before = displayMemory();
        setTextCursor(startRow, 1);
        printLine("");
        DisplayMemory expected{};
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                const int from = y < 184 ? y + 8 : y < 192 ? -1 : y;
                setPixelOf(expected, x, y, from < 0 ? 0 : pixelOf(before, x, from));
            }
        }
        EXPECT_TRUE(sameScreen(displayMemory(), expected)) << "line end on row " << startRow;
    }
}

TEST_F(TextLayer, NumberTextHasASignPositionAndATrailingSpace)
{
    struct Case {
        int number;
        std::string text;
    };
    const Case cases[] = {
        {-7, "-7 "}, {0, " 0 "}, {53, " 53 "}, {32767, " 32767 "}, {-32768, "-32768 "},
    };
    for (const Case& c : cases) {
        displayMemory().fill(0xFF);
        setTextCursor(10, 1);
        printNumberLine(c.number);
        EXPECT_EQ(textAt(displayMemory(), 10, 1, int(c.text.size())), c.text) << c.number;
        EXPECT_EQ(displayMemory()[std::size_t(rowOffset(72) + c.text.size())], 0xFF) << c.number;
        EXPECT_EQ(textCursorRow(), 11);
        EXPECT_EQ(textCursorColumn(), 1);
    }
}

}  // namespace
