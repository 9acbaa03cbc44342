#include <gtest/gtest.h>

#include <array>
#include <string>

#include "services/text_layer.h"
#include "tests/tools/tool_run.h"

namespace {

constexpr int textTool = 12;
constexpr int sizeFlowPanel = 13;

using Shifts = std::array<int, 8>;  // pixels each font row moves right, top row first
constexpr Shifts upright{};

// The size and flow panel follows the pointer's height: row 195 gives size 1, and each 20 rows
// higher one more.
std::string chooseSize(int size)
{
    if (size == 5) return "";
    const std::string y = std::to_string(195 - 20 * (size - 1));
    return chooseTool(sizeFlowPanel) + "move 10 " + y + "\ndown left\nmove 11 " + y + "\nup\nmove 12 " + y + "\n";
}

// The text as font pixels turned into size x size boxes in `ink`, the bottom row of boxes
// ending one pixel above (x, y).
void drawText(DisplayMemory& memory, const std::string& text, int x, int y, int size, int ink, const Shifts& shifts)
{
    const int top = y - 8 * size;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        const Glyph& g = glyph(static_cast<unsigned char>(text[i]));
        for (int fr = 0; fr < 8; ++fr) {
            for (int fc = 0; fc < 8; ++fc) {
                if (!((g[fr] >> (7 - fc)) & 1)) continue;
                const int left = x + 8 * size * i + size * fc + shifts[fr];
                fillRect(memory, left, top + size * fr, left + size - 1, top + size * fr + size - 1, ink);
            }
        }
    }
}

// Something in the prompt strip, in the rows a long typed line runs into, and in the corner.
DisplayMemory busyPicture()
{
    DisplayMemory memory{};
    paintRect(memory, 0, 0, 639, 39, [](int x, int y) { return (x + y) % 3 == 0; });
    paintRect(memory, 0, 186, 30, 199, [](int x, int) { return x % 2 == 0; });
    return memory;
}

DisplayMemory whiteScreen()
{
    DisplayMemory memory{};
    fillRect(memory, 0, 0, 639, 199, 1);
    return memory;
}

enum class Outcome { Drawn, Unchanged };

struct TextCase {
    const char* name;
    DisplayMemory (*start)();
    int size;
    int ink;
    int x, y;
    std::string text;
    std::string answer;  // key events that answer the italics question
    Shifts shifts;
    Outcome outcome;
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

class TextToolRun : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextToolRun, DrawsTheTypedLineAndPutsBackStripAndCorner)
{
    const TextCase& c = GetParam();
    std::string events = chooseSize(c.size) + chooseTool(textTool, c.ink) + "move " + std::to_string(c.x) + " " +
                         std::to_string(c.y) + "\ndown left\n";
    if (!c.text.empty()) events += "type " + c.text + "\n";
    events += "key Enter\n" + c.answer + "up\n";

    ToolRun result;
    runTool(result, c.start(), events);

    const DisplayMemory start = c.start();
    DisplayMemory expected = start;
    if (c.outcome == Outcome::Drawn) {
        drawText(expected, c.text, c.x, c.y, c.size, c.ink, c.shifts);
        paintRect(expected, 0, 190, 20, 199, [&](int x, int y) { return pixelOf(start, x, y) != 0; });
    }
    EXPECT_TRUE(sameScreen(result.run.screen, expected));
}

const std::string no = "key n\n";
const std::string yes = "key y\n";

INSTANTIATE_TEST_SUITE_P(
    TextTool, TextToolRun,
    ::testing::Values(
        TextCase{"Size5Upright", busyPicture, 5, 1, 100, 120, "Zel 1", no, upright, Outcome::Drawn},
        TextCase{"Size5ItalicRoundsEachRowShift",
                 blankScreen,
                 5,
                 1,
                 100,
                 120,
                 "AB",
                 yes,
                 {12, 10, 8, 7, 5, 3, 2, 0},
                 Outcome::Drawn},
        TextCase{"UpperCaseAnswers",
                 blankScreen,
                 5,
                 1,
                 100,
                 120,
                 "AB",
                 "key Y\n",
                 {12, 10, 8, 7, 5, 3, 2, 0},
                 Outcome::Drawn},
        TextCase{"OtherKeysAtTheItalicsQuestionAreIgnored",
                 blankScreen,
                 5,
                 1,
                 100,
                 120,
                 "AB",
                 "key x\nkey Left\nkey Enter\nkey 1\nkey Space\nkey y\n",
                 {12, 10, 8, 7, 5, 3, 2, 0},
                 Outcome::Drawn},
        TextCase{"UpperCaseNoIsUpright", blankScreen, 5, 1, 100, 120, "AB", "key q\nkey N\n", upright, Outcome::Drawn},
        TextCase{"EmptyLineLeavesThePicture", busyPicture, 5, 1, 300, 100, "", yes, upright, Outcome::Unchanged},
        TextCase{"ClickInTheCornerDoesNothing", busyPicture, 5, 1, 10, 195, "Hi", no, upright, Outcome::Unchanged},
        TextCase{"ClickAt19_191DoesNothing", busyPicture, 5, 1, 19, 191, "Hi", no, upright, Outcome::Unchanged},
        TextCase{"ClickAt10_190Draws", blankScreen, 5, 1, 10, 190, "Hi", no, upright, Outcome::Drawn},
        TextCase{"BlackInkOnWhite", whiteScreen, 5, 0, 300, 120, "AB", no, upright, Outcome::Drawn},
        TextCase{"BlackInkOnBlackIsInvisible", blankScreen, 5, 0, 300, 120, "AB", yes, upright, Outcome::Unchanged},
        TextCase{"TextOffTheTopAndRightIsCutOff",
                 busyPicture,
                 5,
                 1,
                 600,
                 20,
                 "WWW",
                 yes,
                 {12, 10, 8, 7, 5, 3, 2, 0},
                 Outcome::Drawn},
        TextCase{"LongTypedLineLeavesThePictureUnderIt", busyPicture, 5, 1, 300, 199, std::string(100, 'x'), no,
                 upright, Outcome::Drawn},
        TextCase{"Size1Upright", blankScreen, 1, 1, 100, 50, "AB", no, upright, Outcome::Drawn},
        TextCase{"Size3ItalicShiftsRow0BySeven",
                 blankScreen,
                 3,
                 1,
                 200,
                 100,
                 "AB",
                 yes,
                 {7, 6, 5, 4, 3, 2, 1, 0},
                 Outcome::Drawn},
        TextCase{"Size2ItalicRoundsThirds",
                 blankScreen,
                 2,
                 1,
                 200,
                 100,
                 "AB",
                 yes,
                 {5, 4, 3, 3, 2, 1, 1, 0},
                 Outcome::Drawn}),
    CaseName{});

// Font row 0 on y = 42, row 7 on y = 49, the second character's column 0 on x = 108: the glyph
// table itself, one screen pixel per font pixel.
TEST(TextTool, Size1PutsTheGlyphsOnePixelEachAboveTheClick)
{
    ToolRun result;
    runTool(result, blankScreen(),
            chooseSize(1) + chooseTool(textTool) + "move 100 50\ndown left\ntype AB\nkey Enter\nkey n\nup\n");
    EXPECT_TRUE(regionIs(result.run.screen, 100, 42, textRows("AB")));
    EXPECT_EQ(countWhite(result.run.screen, 0, 0, 639, 199), countWhite(result.run.screen, 100, 42, 115, 49));
}

// The questions appear in a black strip (0, 0)-(639, 20) with a white frame, from text row 2,
// column 2; the italics question and its 60 spaces replace the first question and the typed line.
TEST(TextTool, AsksInAFramedStripOverThePicture)
{
    ToolRun result;
    runTool(result, busyPicture(),
            chooseTool(textTool) +
                "move 300 150\ndown left\ntype AB\ndump text.bin\nkey Enter\ndump italics.bin\nkey n\nup\n");
    for (const char* name : {"text.bin", "italics.bin"}) {
        const DisplayMemory strip = result.dumped(name);
        EXPECT_TRUE(regionIs(strip, 0, 0, {std::string(640, '#')})) << name;
        EXPECT_TRUE(regionIs(strip, 0, 20, {std::string(640, '#')})) << name;
        EXPECT_EQ(countWhite(strip, 0, 1, 0, 19) + countWhite(strip, 639, 1, 639, 19), 38) << name;
        EXPECT_EQ(countWhite(strip, 1, 1, 638, 7) + countWhite(strip, 1, 16, 638, 19), 0) << name;
    }
    EXPECT_TRUE(regionIs(result.dumped("text.bin"), 8, 8, textRows("Text ?AB")));
    EXPECT_TRUE(regionIs(result.dumped("italics.bin"), 8, 8, textRows("Italics ? [Y]/[N]" + std::string(60, ' '))));
}

// The corner (0, 190)-(20, 199) is put back after the drawing: text clicked at (20, 199) loses
// its boxes in column 20 there and keeps them from column 21 on.
TEST(TextTool, CornerPutBackCutsColumn20OutOfTextAtTheCorner)
{
    DisplayMemory unrestored{};
    drawText(unrestored, "LL", 20, 199, 5, 1, upright);
    ASSERT_GT(countWhite(unrestored, 20, 190, 20, 198), 0) << "the glyph must reach the corner";

    ToolRun result;
    runTool(result, blankScreen(), chooseTool(textTool) + "move 20 199\ndown left\ntype LL\nkey Enter\nkey n\nup\n");
    EXPECT_EQ(countWhite(result.run.screen, 20, 190, 20, 199), 0);
    EXPECT_TRUE(regionIs(result.run.screen, 21, 150, regionRows(unrestored, 21, 150, 619, 50)));
    EXPECT_TRUE(regionIs(result.run.screen, 0, 150, regionRows(unrestored, 0, 150, 21, 40)));
}

}  // namespace
