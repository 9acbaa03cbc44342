/*
 * Clicks the colour fill and the tile fill into small prepared pictures and checks that exactly
 * the connected area changes. runTool starts from a given picture and plays a script, and the
 * result is compared with the same picture after a change made here by hand. Further tests cover a
 * held button, undo and a fill that runs out of span storage, which has to end on the error screen
 * with the earlier picture restored.
 */
#include <gtest/gtest.h>

#include "tests/tools/tool_run.h"

namespace {

constexpr int colourFill = 14;
constexpr int tileFill = 15;

// The expected tile pattern depends on the column alone; the row is accepted but ignored.
bool evenColumn(int x, int) { return x % 2 == 0; }

// A white box outline (100, 50)-(200, 120) on black.
DisplayMemory outlinedBox()
{
    DisplayMemory memory{};
    outlineRect(memory, 100, 50, 200, 120, 1);
    return memory;
}

// White everywhere but two black squares that meet only at one corner: A (100..149, 50..99)
// and B (150..199, 100..149).
DisplayMemory cornerSquares()
{
    DisplayMemory memory{};
    fillRect(memory, 0, 0, 639, 199, 1);
    // The squares touch diagonally at (149, 99) and (150, 100) and share no edge, so a fill that
    // also spread diagonally would leak from one into the other.
    fillRect(memory, 100, 50, 149, 99, 0);
    fillRect(memory, 150, 100, 199, 149, 0);
    return memory;
}

struct FillCase {
    const char* name;
    // A function rather than a stored picture: it is called once for the run and again for the
    // expected result, so the two never share memory.
    DisplayMemory (*start)();
    int tool;
    int ink;
    int x, y;
    std::function<void(DisplayMemory&)> change;  // what the fill does to the start picture
    friend void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }
};

class FillClick : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillClick, ChangesExactlyTheConnectedArea)
{
    const FillCase& c = GetParam();
    ToolRun result;
    runTool(result, c.start(), chooseTool(c.tool, c.ink) + clickAt(c.x, c.y));
    DisplayMemory expected = c.start();
    c.change(expected);
    EXPECT_TRUE(sameScreen(result.run.screen, expected));
}

// For clicks that must leave the start picture as it is.
const auto nothing = [](DisplayMemory&) {};

INSTANTIATE_TEST_SUITE_P(
    Fills, FillClick,
    ::testing::Values(FillCase{"ColourInsideOutline", outlinedBox, colourFill, 1, 150, 80,
                               [](DisplayMemory& m) { fillRect(m, 101, 51, 199, 119, 1); }},
                      FillCase{"ColourOutsideOutline", outlinedBox, colourFill, 1, 10, 10,
                               [](DisplayMemory& m) {
                                   // Whitens the whole screen, then puts back the black interior.
                                   // The outline needs no repair because it is white already.
                                   fillRect(m, 0, 0, 639, 199, 1);
                                   fillRect(m, 101, 51, 199, 119, 0);
                               }},
                      FillCase{"BlackInkInsideBlackOutlineOnWhite",
                               [] {
                                   // The inverse of outlinedBox. The fill has to stop at pixels of
                                   // its own ink, here black, rather than at white ones.
                                   DisplayMemory m{};
                                   fillRect(m, 0, 0, 639, 199, 1);
                                   outlineRect(m, 100, 50, 200, 120, 0);
                                   return m;
                               },
                               colourFill, 0, 150, 80, [](DisplayMemory& m) { fillRect(m, 101, 51, 199, 119, 0); }},
                      FillCase{"ColourOnEmptyScreenTurnsItAllWhite", blankScreen, colourFill, 1, 320, 100,
                               [](DisplayMemory& m) { fillRect(m, 0, 0, 639, 199, 1); }},
                      FillCase{"StartTileOnEmptyScreenGivesWhiteEvenColumns", blankScreen, tileFill, 1, 333, 77,
                               [](DisplayMemory& m) { paintRect(m, 0, 0, 639, 199, evenColumn); }},
                      FillCase{"TileOnWhitePixelChangesNothing", outlinedBox, tileFill, 1, 100, 80, nothing},
                      FillCase{"TileOnWhitePixelWithBlackInkChangesNothing", outlinedBox, tileFill, 0, 200, 60,
                               nothing},
                      FillCase{"ColourOnInkColourChangesNothing", outlinedBox, colourFill, 1, 150, 50, nothing},
                      FillCase{"ColourStopsAtTheTouchingCorner", cornerSquares, colourFill, 1, 120, 70,
                               [](DisplayMemory& m) { fillRect(m, 100, 50, 149, 99, 1); }},
                      FillCase{"ColourFromTheOtherSquareStopsThereToo", cornerSquares, colourFill, 1, 199, 149,
                               [](DisplayMemory& m) { fillRect(m, 150, 100, 199, 149, 1); }},
                      FillCase{"TileStopsAtTheTouchingCorner", cornerSquares, tileFill, 1, 149, 99,
                               [](DisplayMemory& m) { paintRect(m, 100, 50, 149, 99, evenColumn); }}),
    CaseName{});

TEST(FillTools, HeldButtonFillsAgainWhereverTheCursorGoes)
{
    ToolRun result;
    // The button stays down from the first square to the second. One fill cannot cross the corner,
    // so an entirely white screen shows that the second position started a fill of its own.
    runTool(result, cornerSquares(), chooseTool(colourFill) + "move 120 70\ndown left\nmove 170 120\nup\n");
    EXPECT_EQ(countWhite(result.run.screen, 0, 0, 639, 199), screenWidth * screenHeight);
}

class FillUndo : public ::testing::TestWithParam<int> {};

TEST_P(FillUndo, UndoBringsBackThePictureBeforeTheFill)
{
    ToolRun result;
    runTool(result, outlinedBox(),
            chooseTool(GetParam()) + clickAt(150, 80) + "move 400 180\ndump filled.bin\nkey U\n");
    // Dumped before the undo, to prove that there was something to take back. The interior is 99
    // columns by 69 rows; the tile lights only the even columns 102 to 198, which are 49.
    EXPECT_EQ(countWhite(result.dumped("filled.bin"), 101, 51, 199, 119), GetParam() == colourFill ? 99 * 69 : 49 * 69);
    EXPECT_TRUE(sameScreen(result.run.screen, outlinedBox()));
}

INSTANTIATE_TEST_SUITE_P(Fills, FillUndo, ::testing::Values(colourFill, tileFill));

// With room for one pending span the colour fill fails right after its seed row: the recovery
// screen shows error 7 and puts back the snapshot of that dispatch, the text drawn just before.
TEST(FillTools, FillOutOfSpanStoreEndsOnTheRecoveryScreenWhichRemovesThePartialFill)
{
    const std::string drawText = chooseTool(12) + "move 100 100\ndown left\ntype ZEL\nkey Enter\nkey n\nup\n";
    ToolRun textOnly;
    runTool(textOnly, blankScreen(), drawText);
    // Without visible text the final comparison could not tell a restored snapshot from a blank
    // screen.
    ASSERT_GT(countWhite(textOnly.run.screen, 0, 0, 639, 199), 0);

    ToolRun failed;
    // The dump catches the error screen while it is up; the space key then leaves it, so the final
    // screen is the restored picture.
    const std::string events = drawText + chooseTool(colourFill) + clickAt(300, 150) + "dump error.bin\nkey Space\n";
    // Calls runZel directly because the span limit has to be passed as a program option. The
    // folder goes along so that error.bin can be read through failed.dumped.
    failed.run = runZel(dismissTitle + events, {"--fill-spans", "1"}, &failed.folder);
    ASSERT_EQ(failed.run.exitStatus, 0) << failed.run.output;
    EXPECT_TRUE(regionIs(failed.dumped("error.bin"), 0, 0, textRows("ERROR 7 ")));
    EXPECT_TRUE(sameScreen(failed.run.screen, textOnly.run.screen));
}

}  // namespace
