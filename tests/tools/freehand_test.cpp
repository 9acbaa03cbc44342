/*
 * Checks which pixels the free hand and hair line tools paint for a given series of mouse polls.
 * Each case states its gesture, background and painted pixels, and a shared helper verifies that
 * nothing else changed. The free hand tool stamps separate squares, while the hair line tool
 * connects successive positions.
 */
#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/tools/gestures.h"

namespace {

constexpr int freeHandTool = 6;
constexpr int hairLineTool = 17;

// Appends the parts in order and keeps duplicates, so parts may overlap, as lines do that meet at
// (200, 60).
std::vector<Pixel> joined(const std::vector<std::vector<Pixel>>& parts)
{
    std::vector<Pixel> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class Stroke : public ::testing::TestWithParam<PaintCase> {};

TEST_P(Stroke, PaintsExactlyTheseInTheInk) { EXPECT_TRUE(leavesOnlyThePaintedPixels(GetParam())); }

// A stamp reaches 5 pixels each way: 100 -+ 5 gives 95 to 105. At (0, 1) it would cover columns -5
// to 5 and rows -4 to 6, clipped to 0 to 5 and 0 to 6.
INSTANTIATE_TEST_SUITE_P(
    FreeHandAndHairLine, Stroke,
    ::testing::Values(
        PaintCase{"FreeHandClickStampsElevenByEleven", freeHandTool, 1, Background::Blank, pressAt(100, 100) + release,
                  boxArea(95, 95, 105, 105)},
        PaintCase{"FreeHandClippedAtTheTopLeftCorner", freeHandTool, 1, Background::Blank, pressAt(0, 1) + release,
                  boxArea(0, 0, 5, 6)},
        // One square per poll, the press position itself unpainted, the release poll stamped.
        PaintCase{"FreeHandStampsEveryPollWithoutJoining", freeHandTool, 0, Background::Textured,
                  pressAt(60, 40) + moveTo(90, 40) + hold(2) + moveTo(150, 100) + moveTo(300, 130) + release,
                  joined({boxArea(85, 35, 95, 45), boxArea(145, 95, 155, 105), boxArea(295, 125, 305, 135)})},
        PaintCase{
            "HairLineClickIsOnePixel", hairLineTool, 1, Background::Blank, pressAt(300, 150) + release, {{300, 150}}},
        PaintCase{"HairLineJoinsPressAndNextPoll",
                  hairLineTool,
                  1,
                  Background::Blank,
                  pressAt(10, 10) + moveTo(14, 11) + release,
                  {{10, 10}, {11, 11}, {12, 11}, {13, 11}, {14, 11}}},
        PaintCase{
            "HairLineJoinsEveryPairOfPolls", hairLineTool, 0, Background::Textured,
            pressAt(40, 20) + moveTo(200, 60) + hold(3) + moveTo(120, 140) + moveTo(330, 10) + release,
            joined({pixelsOfLine(40, 20, 200, 60), pixelsOfLine(200, 60, 120, 140), pixelsOfLine(120, 140, 330, 10)})}),
    CaseName{});

}  // namespace
