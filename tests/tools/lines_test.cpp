#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/tools/gestures.h"

namespace {

constexpr int lineTool = 3;
constexpr int horizontalLineTool = 4;
constexpr int verticalLineTool = 11;

class StraightLine : public ::testing::TestWithParam<PaintCase> {};

// On the texture the previews cross it in all directions, rest under the mouse and pass under
// the crosshair; afterwards only the final line differs from the picture before the press.
TEST_P(StraightLine, LeavesOnlyTheFinalLine) { EXPECT_TRUE(leavesOnlyThePaintedPixels(GetParam())); }

const std::vector<Pixel> quarterPixelRule{{10, 10}, {11, 11}, {12, 11}, {13, 11}, {14, 11}};

INSTANTIATE_TEST_SUITE_P(
    StraightLines, StraightLine,
    ::testing::Values(
        PaintCase{"LineRightAndDown", lineTool, 1, Background::Blank, dragThrough({{10, 10}, {14, 11}}),
                  quarterPixelRule},
        PaintCase{"LineLeftAndUp", lineTool, 1, Background::Blank, dragThrough({{14, 11}, {10, 10}}), quarterPixelRule},
        PaintCase{"HorizontalIgnoresTheMouseRow", horizontalLineTool, 1, Background::Blank,
                  dragThrough({{100, 50}, {300, 120}}), boxArea(100, 50, 300, 50)},
        PaintCase{"VerticalIgnoresTheMouseColumn", verticalLineTool, 1, Background::Blank,
                  dragThrough({{100, 50}, {20, 10}}), boxArea(100, 10, 100, 50)},
        PaintCase{"DiagonalAcrossTheTexture", lineTool, 0, Background::Textured,
                  pressAt(300, 20) + moveTo(40, 130) + hold(3) + moveTo(320, 140) + moveTo(60, 25) + release,
                  pixelsOfLine(300, 20, 60, 25)},
        PaintCase{"HorizontalHeldStillAndMovedBothWays", horizontalLineTool, 0, Background::Textured,
                  pressAt(150, 70) + hold(4) + moveTo(60, 120) + hold(2) + moveTo(320, 20) + moveTo(250, 70) + release,
                  boxArea(150, 70, 250, 70)},
        PaintCase{"VerticalHeldStillAndMovedBothWays", verticalLineTool, 1, Background::Textured,
                  pressAt(200, 80) + hold(4) + moveTo(300, 10) + hold(2) + moveTo(40, 140) + moveTo(90, 30) + release,
                  boxArea(200, 30, 200, 80)}),
    CaseName{});

}  // namespace
