/*
 * Checks behaviour that the drawing tools share, by running the same kind of gesture with one tool
 * number after another. A click without movement must leave one pixel, undo must bring back the
 * picture from before the press, and a gesture must last until the last button is up. The first
 * two compare the screen with a computed picture, the third compares two runs with each other.
 */
#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"
#include "tests/tools/gestures.h"

namespace {

struct ShapeTool {
    const char* name;
    int tool;
};

void PrintTo(const ShapeTool& c, std::ostream* os) { *os << c.name; }

class ClickWithoutMovement : public ::testing::TestWithParam<ShapeTool> {};

TEST_P(ClickWithoutMovement, PaintsTheSinglePixelUnderThePress)
{
    const ZelRun run = runZel(dismissTitle + chooseTool(GetParam().tool) + pressAt(200, 120) + release);
    ASSERT_TRUE(run.screenDumped) << run.output;
    // The value-initialised memory is a black screen, so this also proves that nothing besides the
    // pressed pixel was lit.
    EXPECT_TRUE(sameScreen(run.screen, paintedOver(DisplayMemory{}, {{200, 120}}, 1)));
}

INSTANTIATE_TEST_SUITE_P(ShapeTools, ClickWithoutMovement,
                         ::testing::Values(ShapeTool{"Box", 1}, ShapeTool{"FilledBox", 2}, ShapeTool{"Line", 3},
                                           ShapeTool{"HorizontalLine", 4}, ShapeTool{"Circle", 9},
                                           ShapeTool{"FilledCircle", 10}, ShapeTool{"VerticalLine", 11},
                                           ShapeTool{"HairLine", 17}),
                         CaseName{});

struct UndoCase {
    const char* name;
    int tool;
    std::string gesture;
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

class UndoAfterTool : public ::testing::TestWithParam<UndoCase> {};

// The dispatcher's snapshot is the picture before the press, whatever the tool drew or showed.
TEST_P(UndoAfterTool, RestoresThePictureBeforeThePress)
{
    const UndoCase& c = GetParam();
    // The undo key comes after the gesture has released the button. Black ink on a texture means
    // that both drawn pixels and unrestored guide pixels would show up as differences.
    const ZelRun run = runZel(dismissTitle + texturedBackground() + chooseTool(c.tool, 0) + c.gesture + "key U\n");
    ASSERT_TRUE(run.screenDumped) << run.output;
    EXPECT_TRUE(sameScreen(run.screen, texturedScreen()));
}

// The second point lies left of and above the first, the third right of and below it, so shapes
// are stretched in both directions before the drag ends.
const std::string sweep = dragThrough({{150, 70}, {60, 20}, {300, 140}, {200, 90}});

INSTANTIATE_TEST_SUITE_P(
    DrawingTools, UndoAfterTool,
    ::testing::Values(UndoCase{"Box", 1, sweep}, UndoCase{"FilledBox", 2, sweep}, UndoCase{"Line", 3, sweep},
                      UndoCase{"HorizontalLine", 4, sweep}, UndoCase{"Airbrush", 5, sweep},
                      UndoCase{"FreeHand", 6, sweep}, UndoCase{"Circle", 9, sweep}, UndoCase{"FilledCircle", 10, sweep},
                      UndoCase{"VerticalLine", 11, sweep},
                      UndoCase{"SizeAndFlow", 13, pressAt(100, 100) + moveTo(500, 20) + release + moveTo(10, 10)},
                      UndoCase{"HairLine", 17, sweep}),
    CaseName{});

class AnyButtonHeld : public ::testing::TestWithParam<ShapeTool> {};

// The gesture goes on while any button is down, also the right one alone, and ends only when all
// are up: juggling the buttons gives the picture of a plain drag with the same polls.
TEST_P(AnyButtonHeld, KeepsTheGestureGoing)
{
    const std::string choose = dismissTitle + chooseTool(GetParam().tool);
    const std::string ending = moveTo(260, 150) + moveTo(240, 160) + release;
    // The two held polls stand in for the two button events of the other run. Tools that paint on
    // each poll would otherwise get a different number of polls and the pictures could not match.
    const ZelRun plain = runZel(choose + pressAt(200, 120) + hold(2) + ending);
    const ZelRun juggled = runZel(choose + pressAt(200, 120) + "down right\nup left\n" + ending);
    ASSERT_TRUE(plain.screenDumped && juggled.screenDumped) << plain.output << juggled.output;
    // Guards the comparison below: if both gestures had ended early, leaving a blank screen or the
    // single pixel of a plain click, the pictures would be equal and prove nothing.
    EXPECT_GT(countWhite(plain.screen, 0, 0, 639, 199), 1);
    EXPECT_TRUE(sameScreen(juggled.screen, plain.screen));
}

INSTANTIATE_TEST_SUITE_P(DrawingTools, AnyButtonHeld,
                         ::testing::Values(ShapeTool{"Box", 1}, ShapeTool{"Line", 3}, ShapeTool{"Airbrush", 5},
                                           ShapeTool{"FreeHand", 6}, ShapeTool{"FilledCircle", 10},
                                           ShapeTool{"VerticalLine", 11}, ShapeTool{"HairLine", 17}),
                         CaseName{});

}  // namespace
