#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"
#include "tests/tools/gestures.h"

namespace {

constexpr int freeHandTool = 6;
constexpr int hairLineTool = 17;

std::vector<Pixel> joined(std::vector<std::vector<Pixel>> parts)
{
    std::vector<Pixel> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct StrokeCase {
    const char* name;
    int tool;
    int ink;
    bool onTexture;
    std::string gesture;
    std::vector<Pixel> painted;
};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }

class Stroke : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(Stroke, PaintsExactlyTheseInTheInk)
{
    const StrokeCase& c = GetParam();
    const std::string before = c.onTexture ? texturedBackground() : "";
    const ZelRun run = runZel(dismissTitle + before + chooseTool(c.tool, c.ink) + c.gesture);
    ASSERT_TRUE(run.screenDumped) << run.output;
    const DisplayMemory base = c.onTexture ? texturedScreen() : DisplayMemory{};
    EXPECT_TRUE(sameScreen(run.screen, paintedOver(base, c.painted, c.ink)));
}

INSTANTIATE_TEST_SUITE_P(
    FreeHandAndHairLine, Stroke,
    ::testing::Values(
        StrokeCase{"FreeHandClickStampsElevenByEleven", freeHandTool, 1, false, pressAt(100, 100) + release,
                   boxArea(95, 95, 105, 105)},
        StrokeCase{"FreeHandClippedAtTheTopLeftCorner", freeHandTool, 1, false, pressAt(0, 1) + release,
                   boxArea(0, 0, 5, 6)},
        // One square per poll, the press position itself unpainted, the release poll stamped.
        StrokeCase{"FreeHandStampsEveryPollWithoutJoining", freeHandTool, 0, true,
                   pressAt(60, 40) + moveTo(90, 40) + hold(2) + moveTo(150, 100) + moveTo(300, 130) + release,
                   joined({boxArea(85, 35, 95, 45), boxArea(145, 95, 155, 105), boxArea(295, 125, 305, 135)})},
        StrokeCase{"HairLineClickIsOnePixel", hairLineTool, 1, false, pressAt(300, 150) + release, {{300, 150}}},
        StrokeCase{"HairLineJoinsPressAndNextPoll", hairLineTool, 1, false, pressAt(10, 10) + moveTo(14, 11) + release,
                   {{10, 10}, {11, 11}, {12, 11}, {13, 11}, {14, 11}}},
        StrokeCase{"HairLineJoinsEveryPairOfPolls", hairLineTool, 0, true,
                   pressAt(40, 20) + moveTo(200, 60) + hold(3) + moveTo(120, 140) + moveTo(330, 10) + release,
                   joined({pixelsOfLine(40, 20, 200, 60), pixelsOfLine(200, 60, 120, 140),
                           pixelsOfLine(120, 140, 330, 10)})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
