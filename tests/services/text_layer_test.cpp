#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "base/error.h"
#include "base/host.h"
#include "services/text_input.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_program.h"
#include "tests/support/picture.h"

namespace {

// A screen where every pixel row has its own pattern, so a misplaced row shows.
DisplayMemory stripedScreen()
{
    DisplayMemory memory{};
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) setPixelOf(memory, x, y, ((x * 7 + y * 13) % 5) < 2);
    return memory;
}

class TextLayer : public FreshProgramTest {};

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
    auto expected = textRows("A");
    for (auto& row : expected) row += "########";
    expected.emplace_back(16, '#');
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
    EXPECT_EQ(countWhite(displayMemory(), 312, 96, 327, 103), countWhite(displayMemory(), 0, 0, 639, 199));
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

// Keys as readKey gives them.
const std::string enter = "\r";
const std::string backspace = "\b";
const std::string tab = "\t";
const std::string esc = "\x1b";
const std::string ctrlC = "\x03";
std::string extended(int scanCode) { return std::string(1, '\0') + char(scanCode); }
const std::string up = extended(72), down = extended(80), left = extended(75), right = extended(77);
const std::string home = extended(71), end = extended(79), ins = extended(82), del = extended(83);
const std::string ctrlLeft = extended(115), ctrlRight = extended(116), ctrlEnd = extended(117),
                  ctrlHome = extended(119);

// Queues the keys (an extended key whole, any other text one character at a time), then a
// Ctrl+C, so that a line the editor never ends fails the test instead of waiting for ever.
void queueKeys(FakeHost& fakeHost, std::initializer_list<std::string> parts)
{
    for (const std::string& part : parts) {
        if (!part.empty() && part[0] == '\0') fakeHost.keys.push_back(part);
        else
            for (char c : part) fakeHost.keys.emplace_back(1, c);
    }
    fakeHost.keys.push_back(ctrlC);
}

std::optional<std::string> typeInto(FakeHost& fakeHost, std::string (*input)(),
                                    std::initializer_list<std::string> parts)
{
    queueKeys(fakeHost, parts);
    try {
        std::string result = input();
        fakeHost.keys.clear();
        return result;
    } catch (const ProgramExit&) {
        return std::nullopt;
    }
}

// Keeps the screen as it was each time a key was taken: shotBeforeKey[i] shows the effect of
// keys 0 .. i - 1.
class SnapshotHost : public FakeHost {
public:
    std::string readKey() override
    {
        if (!keys.empty()) shotBeforeKey.push_back(displayMemory());
        return FakeHost::readKey();
    }
    std::vector<DisplayMemory> shotBeforeKey;
};

class LineEditor : public FreshProgramTest {
protected:
    void SetUp() override
    {
        FreshProgramTest::SetUp();
        setTextCursor(2, 2);
    }
    SnapshotHost fakeHost;
};

TEST_F(LineEditor, EditingKeysChangeTheLine)
{
    struct Case {
        const char* what;
        std::initializer_list<std::string> keys;
        std::string line;
    };
    const Case cases[] = {
        {"plain typing", {"abc", enter}, "abc"},
        {"overwrite at the start", {"abc", home, "X", enter}, "Xbc"},
        {"insert at the start", {"abc", home, ins, "X", enter}, "Xabc"},
        {"Ins twice is overwrite again", {"abc", home, ins, ins, "X", enter}, "Xbc"},
        {"Backspace deletes to the left", {"abc", backspace, enter}, "ab"},
        {"Backspace in the middle", {"abc", left, backspace, enter}, "ac"},
        {"Backspace at the start deletes at it", {"abc", home, backspace, enter}, "bc"},
        {"Del deletes at the position", {"abc", home, right, del, enter}, "ac"},
        {"Del at the end does nothing", {"abc", del, enter}, "abc"},
        {"Left then overwrite", {"abc", left, left, "X", enter}, "aXc"},
        {"Left at the start stays", {"ab", home, left, "X", enter}, "Xb"},
        {"Right at the end adds a space", {"ab", right, "c", enter}, "ab c"},
        {"Right moves within the line", {"abc", home, right, "X", enter}, "aXc"},
        {"Ctrl+Left to the word start", {"one two", ctrlLeft, "X", enter}, "one Xwo"},
        {"Ctrl+Left twice", {"one two", ctrlLeft, ctrlLeft, "X", enter}, "Xne two"},
        {"Ctrl+Left over punctuation", {"ab,, cd", left, left, left, ctrlLeft, "X", enter}, "Xb,, cd"},
        {"Ctrl+Right to the next word", {"one, two", home, ctrlRight, "X", enter}, "one, Xwo"},
        {"Ctrl+Right past the last word", {"one", home, ctrlRight, "X", enter}, "oneX"},
        {"Home and End", {"abc", home, end, "d", enter}, "abcd"},
        {"Ctrl+End deletes to the end", {"abcdef", home, right, right, ctrlEnd, enter}, "ab"},
        {"Esc erases the line", {"abc", esc, "d", enter}, "d"},
        {"Tab to column 8", {"ab", tab, "c", enter}, "ab      c"},
        {"Tab from the start", {tab, "x", enter}, "        x"},
        {"Tab at a multiple of 8", {"abcdefgh", tab, "x", enter}, "abcdefgh        x"},
        {"Tab overwrites", {"abcdefghij", home, tab, enter}, "        ij"},
        {"Tab inserts", {"ab", home, ins, tab, enter}, "        ab"},
        {"Enter in the middle keeps the whole line", {"abc", home, enter}, "abc"},
        {"Up, Down and Ctrl+Home change nothing", {"ab", up, down, ctrlHome, "c", enter}, "abc"},
        {"spaces and commas kept", {"  a, b  ", enter}, "  a, b  "},
        {"empty line", {enter}, ""},
    };
    for (const Case& c : cases) {
        displayMemory().fill(0);
        setTextCursor(2, 2);
        EXPECT_EQ(typeInto(fakeHost, inputLine, c.keys), c.line) << c.what;
    }
}

TEST_F(LineEditor, UpDownAndCtrlHomeBeepAfterThePlayerFallsIdle)
{
    playToneString("MB CDEFG");
    EXPECT_EQ(typeInto(fakeHost, inputLine, {up, down, ctrlHome, enter}), "");
    EXPECT_EQ(fakeHost.beeps, 3);
    EXPECT_EQ(fakeHost.playedTones.size(), 10u) << "the beep waited for the queued notes";
}

TEST_F(LineEditor, The256thCharacterBeepsAndChangesNothing)
{
    const std::string full(255, 'x');
    struct Case {
        const char* what;
        std::initializer_list<std::string> keys;
        std::string line;
    };
    const Case cases[] = {
        {"typed at the end", {full, "y", enter}, full},
        {"Right at the end", {full, right, enter}, full},
        {"inserted in the middle", {full, home, ins, "y", enter}, full},
        {"Tab at the end", {full, tab, enter}, full},
        {"overwriting still works", {full, home, "y", enter}, "y" + full.substr(1)},
    };
    for (const Case& c : cases) {
        fakeHost.beeps = 0;
        displayMemory().fill(0);
        setTextCursor(2, 2);
        EXPECT_EQ(typeInto(fakeHost, inputLine, c.keys), c.line) << c.what;
        EXPECT_EQ(fakeHost.beeps, c.line == full ? 1 : 0) << c.what;
    }
}

TEST_F(LineEditor, CtrlCWritesBreakAndEndsTheRunWithStatus1)
{
    fakeHost.keys = {"a", "b", ctrlC, "c", enter};
    try {
        inputLine();
        ADD_FAILURE() << "Ctrl+C did not end the run";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 1);
    }
    EXPECT_EQ(fakeHost.consoleLines, std::vector<std::string>{"*Break*"});
    EXPECT_EQ(fakeHost.keys.size(), 2u) << "nothing read after Ctrl+C";
}

TEST_F(LineEditor, MarkInvertsTheWholeCellOrItsLowerHalf)
{
    EXPECT_EQ(typeInto(fakeHost, inputLine, {"a", ins, enter}), "a");
    ASSERT_EQ(fakeHost.shotBeforeKey.size(), 3u);
    const std::string black(8, '.'), white(8, '#');
    const std::vector<std::string> wholeCell(8, white);
    std::vector<std::string> lowerHalf(4, black);
    lowerHalf.insert(lowerHalf.end(), 4, white);
    EXPECT_TRUE(regionIs(fakeHost.shotBeforeKey[0], 8, 8, wholeCell)) << "overwrite mark at the start";
    EXPECT_EQ(textAt(fakeHost.shotBeforeKey[1], 2, 2, 1), "a");
    EXPECT_TRUE(regionIs(fakeHost.shotBeforeKey[1], 16, 8, wholeCell)) << "mark moved right";
    EXPECT_TRUE(regionIs(fakeHost.shotBeforeKey[2], 16, 8, lowerHalf)) << "insert mark";
    EXPECT_TRUE(regionIs(displayMemory(), 16, 8, std::vector<std::string>(8, black))) << "mark removed";
    EXPECT_EQ(textAt(displayMemory(), 2, 1, 3), " a ");
}

TEST_F(LineEditor, MarkAndEchoOverAPicture)
{
    displayMemory() = stripedScreen();
    const DisplayMemory picture = displayMemory();
    setTextCursor(5, 10);
    EXPECT_EQ(typeInto(fakeHost, inputLine, {"ab", backspace, enter}), "a");
    DisplayMemory inverted = picture;
    for (int y = 32; y < 40; ++y)
        for (int x = 72; x < 80; ++x) setPixelOf(inverted, x, y, !pixelOf(picture, x, y));
    EXPECT_TRUE(sameScreen(fakeHost.shotBeforeKey[0], inverted)) << "the mark inverts the picture's cell";
    EXPECT_EQ(textAt(displayMemory(), 5, 10, 2), "a ") << "echo replaces cells; the deleted one is blank";
    DisplayMemory expected = picture;
    for (int y = 32; y < 40; ++y)
        for (int x = 72; x < 88; ++x) setPixelOf(expected, x, y, pixelOf(displayMemory(), x, y));
    EXPECT_TRUE(sameScreen(displayMemory(), expected)) << "the cell after the line got its picture back";
    EXPECT_EQ(textCursorRow(), 6);
    EXPECT_EQ(textCursorColumn(), 1);
}

TEST_F(LineEditor, LongLineContinuesOnTheNextRow)
{
    setTextCursor(3, 78);
    EXPECT_EQ(typeInto(fakeHost, inputLine, {"abcde", enter}), "abcde");
    EXPECT_EQ(textAt(displayMemory(), 3, 78, 3), "abc");
    EXPECT_EQ(textAt(displayMemory(), 4, 1, 3), "de ");
    EXPECT_EQ(textCursorRow(), 5);
    EXPECT_EQ(textCursorColumn(), 1);
}

TEST_F(LineEditor, LongLineOnRow24ScrollsTheWindow)
{
    displayMemory() = stripedScreen();
    const DisplayMemory picture = displayMemory();
    setTextCursor(24, 79);
    EXPECT_EQ(typeInto(fakeHost, inputLine, {"abc", enter}), "abc");
    EXPECT_EQ(textAt(displayMemory(), 22, 79, 2), "ab") << "moved up by the continuation and the line end";
    EXPECT_EQ(textAt(displayMemory(), 23, 1, 80), "c" + std::string(79, ' ')) << "row blanked by the first scroll";
    EXPECT_EQ(countWhite(displayMemory(), 0, 184, 639, 191), 0) << "row blanked by the line end";
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0, regionRows(picture, 0, 16, 640, 8))) << "picture moved up twice";
    EXPECT_TRUE(regionIs(displayMemory(), 0, 192, regionRows(picture, 0, 192, 640, 8))) << "row 25 kept";
    EXPECT_EQ(textCursorRow(), 24);
}

TEST_F(LineEditor, ValueInputTakesOneValue)
{
    struct Case {
        const char* what;
        std::initializer_list<std::string> keys;
        std::string value;
        int redos;
    };
    const Case cases[] = {
        {"surrounding spaces removed", {"  abc  ", enter}, "abc", 0},
        {"quoted comma", {"\"a,b\"", enter}, "a,b", 0},
        {"unquoted comma is refused", {"a,b", enter, "ok", enter}, "ok", 1},
        {"trailing comma is refused", {"a,", enter, "ok", enter}, "ok", 1},
        {"only spaces", {"   ", enter}, "", 0},
        {"nothing typed", {enter}, "", 0},
        {"unclosed quotation", {"\"ab", enter}, "ab", 0},
        {"blanks after the quotation", {"\"ab\"  ", enter}, "ab", 0},
        {"text after the quotation is refused", {"\"ab\" x", enter, "y", enter}, "y", 1},
        {"inner spaces kept", {" x  y ", enter}, "x  y", 0},
        {"refused twice", {"a,b", enter, ",", enter, "c", enter}, "c", 2},
    };
    for (const Case& c : cases) {
        displayMemory().fill(0);
        setTextCursor(3, 1);
        EXPECT_EQ(typeInto(fakeHost, inputValue, c.keys), c.value) << c.what;
        int redos = 0;
        for (int row = 1; row <= 24; ++row) redos += textAt(displayMemory(), row, 1, 15) == "Redo from start";
        EXPECT_EQ(redos, c.redos) << c.what;
    }
}

TEST_F(LineEditor, RefusedValueAsksAgainBelowTheMessage)
{
    setTextCursor(3, 1);
    EXPECT_EQ(typeInto(fakeHost, inputValue, {"a,b", enter, "ok", enter}), "ok");
    EXPECT_EQ(textAt(displayMemory(), 3, 1, 6), "? a,b ");
    EXPECT_EQ(textAt(displayMemory(), 4, 1, 4), "    ");
    EXPECT_EQ(textAt(displayMemory(), 5, 1, 16), "Redo from start ");
    EXPECT_EQ(textAt(displayMemory(), 6, 1, 5), "? ok ");
    EXPECT_EQ(textCursorRow(), 7);
    EXPECT_EQ(textCursorColumn(), 1);
}

}  // namespace
