#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"
#include "tests/tools/gestures.h"

namespace {

constexpr int boxTool = 1;
constexpr int filledBoxTool = 2;

class RectangleDrag : public ::testing::TestWithParam<PaintCase> {};

// On the textured background every preview's put-back and every crosshair removal must leave
// exactly the picture before the press plus the final shape at the release position.
TEST_P(RectangleDrag, LeavesOnlyTheFinalShapeOnThePicture) { EXPECT_TRUE(leavesOnlyThePaintedPixels(GetParam())); }

INSTANTIATE_TEST_SUITE_P(
    BoxTools, RectangleDrag,
    ::testing::Values(PaintCase{"BoxDraggedUpAndLeft", boxTool, 1, Background::Textured,
                                dragThrough({{100, 50}, {80, 70}}), boxEdges(80, 50, 100, 70)},
                      PaintCase{"BlackBoxDraggedUpAndLeft", boxTool, 0, Background::Textured,
                                dragThrough({{100, 50}, {80, 70}}), boxEdges(80, 50, 100, 70)},
                      PaintCase{"BoxThroughEveryQuadrant", boxTool, 1, Background::Textured,
                                dragThrough({{150, 70}, {120, 100}, {190, 30}, {190, 31}, {110, 40}, {200, 110}}),
                                boxEdges(150, 70, 200, 110)},
                      PaintCase{"FilledBoxDraggedUpAndLeft", filledBoxTool, 0, Background::Textured,
                                dragThrough({{100, 50}, {80, 70}}), boxArea(80, 50, 100, 70)},
                      PaintCase{"FilledBoxShrinkingBackTowardsTheAnchor", filledBoxTool, 1, Background::Textured,
                                dragThrough({{200, 60}, {260, 130}, {300, 20}, {210, 70}, {201, 61}}),
                                boxArea(200, 60, 201, 61)}),
    CaseName{});

// While the mouse is held the preview stays on the screen at the previewed position.
TEST(RectangleDrag, PreviewFollowsTheMouseWhileTheButtonIsHeld)
{
    TempFolder folder;
    const std::string dump = folder.file("during.bin");
    const ZelRun run = runZel(dismissTitle + chooseTool(filledBoxTool, 1) + pressAt(300, 50) + moveTo(340, 80) +
                              moveTo(320, 90) + hold(2) + "dump " + dump + "\n" + release);
    ASSERT_TRUE(run.screenDumped) << run.output;
    const DisplayMemory during = dumpedScreen(dump);
    EXPECT_EQ(countWhite(during, 300, 50, 305, 90), 6 * 41) << "the filled preview from (300, 50) to (320, 90)";
    EXPECT_EQ(countWhite(during, 321, 50, 350, 78), 0) << "the earlier, larger preview was put back";
}

}  // namespace
