#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"
#include "tests/tools/gestures.h"

namespace {

constexpr int lineTool = 3;
constexpr int horizontalLineTool = 4;
constexpr int verticalLineTool = 11;

struct LineCase {
    const char* name;
    int tool;
    std::string gesture;
    std::vector<Pixel> finalLine;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRule, DrawsExactlyTheseOnABlankScreen)
{
    const LineCase& c = GetParam();
    const ZelRun run = runZel(dismissTitle + chooseTool(c.tool) + c.gesture);
    ASSERT_TRUE(run.screenDumped) << run.output;
    EXPECT_TRUE(sameScreen(run.screen, paintedOver(DisplayMemory{}, c.finalLine, 1)));
}

const std::vector<Pixel> quarterPixelRule{{10, 10}, {11, 11}, {12, 11}, {13, 11}, {14, 11}};

INSTANTIATE_TEST_SUITE_P(
    StraightLines, LineRule,
    ::testing::Values(
        LineCase{"LineRightAndDown", lineTool, dragThrough({{10, 10}, {14, 11}}), quarterPixelRule},
        LineCase{"LineLeftAndUp", lineTool, dragThrough({{14, 11}, {10, 10}}), quarterPixelRule},
        LineCase{"HorizontalIgnoresTheMouseRow", horizontalLineTool, dragThrough({{100, 50}, {300, 120}}),
                 boxArea(100, 50, 300, 50)},
        LineCase{"VerticalIgnoresTheMouseColumn", verticalLineTool, dragThrough({{100, 50}, {20, 10}}),
                 boxArea(100, 10, 100, 50)}),
    [](const auto& info) { return std::string(info.param.name); });

struct TexturedLineCase {
    const char* name;
    int tool;
    int ink;
    std::string gesture;
    std::vector<Pixel> finalLine;
};

void PrintTo(const TexturedLineCase& c, std::ostream* os) { *os << c.name; }

class LineDrag : public ::testing::TestWithParam<TexturedLineCase> {};

// Previews cross the texture in all directions, rest under the mouse and pass under the
// crosshair; afterwards only the final line differs from the picture before the press.
TEST_P(LineDrag, LeavesOnlyTheFinalLineOnThePicture)
{
    const TexturedLineCase& c = GetParam();
    const ZelRun run = runZel(dismissTitle + texturedBackground() + chooseTool(c.tool, c.ink) + c.gesture);
    ASSERT_TRUE(run.screenDumped) << run.output;
    EXPECT_TRUE(sameScreen(run.screen, paintedOver(texturedScreen(), c.finalLine, c.ink)));
}

INSTANTIATE_TEST_SUITE_P(
    StraightLines, LineDrag,
    ::testing::Values(
        TexturedLineCase{"DiagonalAcrossTheTexture", lineTool, 0,
                         pressAt(300, 20) + moveTo(40, 130) + hold(3) + moveTo(320, 140) + moveTo(60, 25) + release,
                         pixelsOfLine(300, 20, 60, 25)},
        TexturedLineCase{"HorizontalHeldStillAndMovedBothWays", horizontalLineTool, 0,
                         pressAt(150, 70) + hold(4) + moveTo(60, 120) + hold(2) + moveTo(320, 20) + moveTo(250, 70) +
                             release,
                         boxArea(150, 70, 250, 70)},
        TexturedLineCase{"VerticalHeldStillAndMovedBothWays", verticalLineTool, 1,
                         pressAt(200, 80) + hold(4) + moveTo(300, 10) + hold(2) + moveTo(40, 140) + moveTo(90, 30) +
                             release,
                         boxArea(200, 30, 200, 80)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
