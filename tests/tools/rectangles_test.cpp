#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"
#include "tests/tools/gestures.h"

namespace {

struct DragCase {
    const char* name;
    int tool;
    int ink;
    std::vector<Pixel> path;  // pressed at the first point, released at the last
    std::vector<Pixel> finalShape;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class RectangleDrag : public ::testing::TestWithParam<DragCase> {};

// On the textured background every preview's put-back and every crosshair removal must leave
// exactly the picture before the press plus the final shape at the release position.
TEST_P(RectangleDrag, LeavesOnlyTheFinalShapeOnThePicture)
{
    const DragCase& c = GetParam();
    const ZelRun run = runZel(dismissTitle + texturedBackground() + chooseTool(c.tool, c.ink) + dragThrough(c.path));
    ASSERT_TRUE(run.screenDumped) << run.output;
    EXPECT_TRUE(sameScreen(run.screen, paintedOver(texturedScreen(), c.finalShape, c.ink)));
}

INSTANTIATE_TEST_SUITE_P(
    BoxTools, RectangleDrag,
    ::testing::Values(
        DragCase{"BoxDraggedUpAndLeft", 1, 1, {{100, 50}, {80, 70}}, boxEdges(80, 50, 100, 70)},
        DragCase{"BlackBoxDraggedUpAndLeft", 1, 0, {{100, 50}, {80, 70}}, boxEdges(80, 50, 100, 70)},
        DragCase{"BoxThroughEveryQuadrant", 1, 1, {{150, 70}, {120, 100}, {190, 30}, {190, 31}, {110, 40}, {200, 110}},
                 boxEdges(150, 70, 200, 110)},
        DragCase{"FilledBoxDraggedUpAndLeft", 2, 0, {{100, 50}, {80, 70}}, boxArea(80, 50, 100, 70)},
        DragCase{"FilledBoxShrinkingBackTowardsTheAnchor", 2, 1,
                 {{200, 60}, {260, 130}, {300, 20}, {210, 70}, {201, 61}}, boxArea(200, 60, 201, 61)}),
    [](const auto& info) { return std::string(info.param.name); });

// While the mouse is held the preview stays on the screen at the previewed position.
TEST(RectangleDrag, PreviewFollowsTheMouseWhileTheButtonIsHeld)
{
    TempFolder folder;
    const std::string dump = folder.file("during.bin");
    const ZelRun run = runZel(dismissTitle + chooseTool(2, 1) + pressAt(300, 50) + moveTo(340, 80) + moveTo(320, 90) +
                              hold(2) + "dump " + dump + "\n" + release);
    ASSERT_TRUE(run.screenDumped) << run.output;
    const DisplayMemory during = dumpedScreen(dump);
    EXPECT_EQ(countWhite(during, 300, 50, 305, 90), 6 * 41) << "the filled preview from (300, 50) to (320, 90)";
    EXPECT_EQ(countWhite(during, 321, 50, 350, 78), 0) << "the earlier, larger preview was put back";
}

}  // namespace
