#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "services/text_layer.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"
#include "tests/tools/gestures.h"

namespace {

constexpr int airbrushTool = 5;
constexpr int freeHandTool = 6;
constexpr int sizeFlowPanelTool = 13;

// The program's random sequence, written out independently: a 24-bit congruential generator
// from 0x50000, of which the title screen takes the first 200 values.
class ReferenceSequence {
public:
    ReferenceSequence()
    {
        for (int i = 0; i < 200; ++i) next();
    }
    float next()
    {
        state_ = (state_ * 0xFD43FDu + 0xC39EC3u) % 0x1000000u;
        return static_cast<float>(state_) / 16777216.0f;
    }

private:
    std::uint64_t state_ = 0x50000;
};

DisplayMemory expectedSpray(const std::vector<Pixel>& polls, int size, int flow)
{
    ReferenceSequence random;
    std::vector<Pixel> dots;
    for (const Pixel& at : polls) {
        for (int dot = 0; dot < flow; ++dot) {
            const float u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next();
            const float across = static_cast<float>(3 * size), upDown = static_cast<float>(2 * size);
            const float x = static_cast<float>(at.x) - u1 * across + u2 * across;
            const float y = static_cast<float>(at.y) + (u3 * upDown - u4 * upDown);
            dots.push_back({static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y))});
        }
    }
    return paintedOver(DisplayMemory{}, dots, 1);
}

// Sets size and flow on the panel from one movement to (x, y), pressed and released elsewhere.
std::string setSizeAndFlowAt(int x, int y)
{
    const int pressX = x == 320 ? 321 : 320;
    return chooseTool(sizeFlowPanelTool) + pressAt(pressX, 100) + release + moveTo(x, y);
}

// A spray pressed at the first point; every later point is one poll of the tool, the release
// poll at the last point included.
std::string sprayScript(const std::vector<Pixel>& polls, Pixel press)
{
    std::string script = chooseTool(airbrushTool) + pressAt(press.x, press.y);
    Pixel last = press;
    for (const Pixel& p : polls) {
        script += (p.x == last.x && p.y == last.y) ? hold(1) : moveTo(p.x, p.y);
        last = p;
    }
    return script + release;
}

struct SprayCase {
    const char* name;
    std::string settings;  // empty: the start values
    int size, flow;
    Pixel press;
    std::vector<Pixel> polls;  // the last one is repeated by the release poll
};

void PrintTo(const SprayCase& c, std::ostream* os) { *os << c.name; }

class AirbrushDots : public ::testing::TestWithParam<SprayCase> {};

TEST_P(AirbrushDots, MatchTheRandomSequenceExactly)
{
    const SprayCase& c = GetParam();
    const ZelRun run = runZel(dismissTitle + c.settings + sprayScript(c.polls, c.press));
    ASSERT_TRUE(run.screenDumped) << run.output;
    std::vector<Pixel> polls = c.polls;
    polls.push_back(polls.back());
    EXPECT_TRUE(sameScreen(run.screen, expectedSpray(polls, c.size, c.flow)));
}

INSTANTIATE_TEST_SUITE_P(
    Airbrush, AirbrushDots,
    ::testing::Values(SprayCase{"StartValuesRestingAndMoving",
                                "",
                                5,
                                5,
                                {320, 100},
                                {{320, 100}, {320, 100}, {320, 100}, {330, 104}, {200, 50}, {201, 50}}},
                      SprayCase{"PanelSettingsAtTheCorners",
                                setSizeAndFlowAt(400, 150),
                                4,
                                7,
                                {0, 1},
                                {{0, 1}, {0, 1}, {639, 199}, {639, 199}, {2, 198}}}),
    CaseName{});

struct SpreadCase {
    const char* name;
    std::string settings;
    int size;
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

class AirbrushSpread : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(AirbrushSpread, StaysWithinThreeSizesAcrossAndTwoUpAndDown)
{
    const SpreadCase& c = GetParam();
    const ZelRun run =
        runZel(dismissTitle + c.settings + chooseTool(airbrushTool) + pressAt(320, 100) + hold(400) + release);
    ASSERT_TRUE(run.screenDumped) << run.output;
    const int across = 3 * c.size, upDown = 2 * c.size;
    const int inside = countWhite(run.screen, 320 - across, 100 - upDown, 320 + across, 100 + upDown);
    EXPECT_EQ(countWhite(run.screen, 0, 0, 639, 199), inside);
    EXPECT_GT(countWhite(run.screen, 320 - across, 100 - upDown, 320 - across + c.size, 100 + upDown), 0)
        << "the spray reaches towards its left edge";
    EXPECT_GT(countWhite(run.screen, 320 - across, 100 + upDown - c.size / 2, 320 + across, 100 + upDown), 0)
        << "the spray reaches towards its bottom edge";
}

INSTANTIATE_TEST_SUITE_P(Airbrush, AirbrushSpread,
                         ::testing::Values(SpreadCase{"SmallestSize", setSizeAndFlowAt(0, 199), 1},
                                           SpreadCase{"StartSize", "", 5},
                                           SpreadCase{"LargestSize", setSizeAndFlowAt(639, 1), 10}),
                         CaseName{});

// Reads the two levels off the panel: the size bar rises 10 pixels a unit from row 110, the flow
// bar grows 20 pixels a unit from column 10.
struct Levels {
    int size, flow;
};

Levels levelsShown(const DisplayMemory& screen)
{
    int top = 110;
    while (top > 10 && pixelOf(screen, 20, top - 1)) --top;
    int right = 10;
    while (right < 300 && pixelOf(screen, right + 1, 145)) ++right;
    return {(110 - top) / 10, (right - 10) / 20};
}

struct BandEdge {
    int x, y;
    int size, flow;
};

// Every band edge of the size rows and the flow columns, paired up; halves go to the even side.
const std::vector<BandEdge> bandEdges{
    {0, 1, 10, 1},    {31, 30, 10, 1},  {32, 31, 9, 2},   {96, 49, 9, 2},    {97, 50, 8, 3},
    {159, 70, 8, 3},  {160, 71, 7, 4},  {224, 89, 7, 4},  {225, 90, 6, 5},   {287, 110, 6, 5},
    {288, 111, 5, 6}, {352, 129, 5, 6}, {353, 130, 4, 7}, {415, 150, 4, 7},  {416, 151, 3, 8},
    {480, 169, 3, 8}, {481, 170, 2, 9}, {543, 190, 2, 9}, {544, 191, 1, 10}, {639, 199, 1, 10},
    {320, 100, 6, 6}, {639, 1, 10, 10}, {0, 199, 1, 1},   {639, 199, 1, 10}, {0, 1, 10, 1},
};

TEST(SizeFlowPanel, SetsBothLevelsFromEveryBandEdge)
{
    TempFolder folder;
    std::string script = dismissTitle + chooseTool(sizeFlowPanelTool) + pressAt(300, 100);
    for (std::size_t i = 0; i < bandEdges.size(); ++i) {
        script += moveTo(bandEdges[i].x, bandEdges[i].y) + "dump " + folder.file(std::to_string(i)) + "\n";
    }
    const ZelRun run = runZel(script + release + moveTo(5, 5));
    ASSERT_TRUE(run.screenDumped) << run.output;
    for (std::size_t i = 0; i < bandEdges.size(); ++i) {
        const BandEdge& e = bandEdges[i];
        const Levels shown = levelsShown(dumpedScreen(folder.file(std::to_string(i))));
        EXPECT_EQ(shown.size, e.size) << "mouse at (" << e.x << ", " << e.y << ")";
        EXPECT_EQ(shown.flow, e.flow) << "mouse at (" << e.x << ", " << e.y << ")";
    }
}

// The old levels are erased before the new ones are drawn, so a lower level shows as lower.
TEST(SizeFlowPanel, LowerLevelsReplaceHigherOnes)
{
    TempFolder folder;
    const std::string dump = folder.file("lower.bin");
    const ZelRun run = runZel(dismissTitle + chooseTool(sizeFlowPanelTool) + pressAt(300, 100) + moveTo(639, 1) +
                              moveTo(100, 160) + "dump " + dump + "\n" + release + moveTo(101, 160));
    ASSERT_TRUE(run.screenDumped) << run.output;
    const DisplayMemory panel = dumpedScreen(dump);
    EXPECT_TRUE(regionIs(panel, 8, 9,
                         {
                             "......",
                             "..####",  // the frame's top, drawn again after the erase
                             "..#...",
                         }));
    EXPECT_EQ(countWhite(panel, 11, 11, 29, 79), 0) << "nothing left of the size 10 level above size 3";
    EXPECT_EQ(countWhite(panel, 11, 80, 29, 110), 19 * 31);
    EXPECT_EQ(countWhite(panel, 71, 141, 209, 149), 0) << "nothing left of the flow 10 level beyond flow 3";
}

TEST(SizeFlowPanel, ShowsLabelsAndEmptyFramesUntilTheFirstMovement)
{
    TempFolder folder;
    const std::string dump = folder.file("open.bin");
    const ZelRun run = runZel(dismissTitle + chooseTool(sizeFlowPanelTool) + pressAt(300, 100) + hold(2) + "dump " +
                              dump + "\n" + release + moveTo(5, 5));
    ASSERT_TRUE(run.screenDumped) << run.output;
    DisplayMemory expected{};
    for (const Pixel& p : boxEdges(0, 0, 300, 199)) setPixelOf(expected, p.x, p.y, 1);
    for (const Pixel& p : boxEdges(10, 10, 30, 110)) setPixelOf(expected, p.x, p.y, 1);
    for (const Pixel& p : boxEdges(10, 140, 210, 150)) setPixelOf(expected, p.x, p.y, 1);
    printExpected(expected, 2, 5, "Size");
    printExpected(expected, 16, 3, "Flow Level...");
    EXPECT_TRUE(sameScreen(dumpedScreen(dump), expected));
}

// Released without movement the panel stays; the next movement sets the values and closes it.
TEST(SizeFlowPanel, StaysAfterAReleaseUntilTheMouseMoves)
{
    TempFolder folder;
    const std::string dump = folder.file("released.bin");
    const ZelRun run =
        runZel(dismissTitle + chooseTool(sizeFlowPanelTool) + pressAt(300, 100) + release + hold(3) + "dump " + dump +
               "\n" + moveTo(100, 5) + chooseTool(freeHandTool) + pressAt(400, 100) + release);
    ASSERT_TRUE(run.screenDumped) << run.output;
    EXPECT_EQ(pixelOf(dumpedScreen(dump), 0, 100), 1) << "the panel's border is still there";
    // Row 5 gives size 10: the free-hand brush is 21 pixels a side. Nothing of the panel remains.
    EXPECT_TRUE(sameScreen(run.screen, paintedOver(DisplayMemory{}, boxArea(390, 90, 410, 110), 1)));
}

TEST(SizeFlowPanel, PutsBackTheColumnsUnderItExactly)
{
    const ZelRun run = runZel(dismissTitle + texturedBackground() + chooseTool(sizeFlowPanelTool) + pressAt(200, 60) +
                              moveTo(350, 20) + hold(2) + moveTo(40, 190) + release + moveTo(41, 190));
    ASSERT_TRUE(run.screenDumped) << run.output;
    EXPECT_TRUE(sameScreen(run.screen, texturedScreen()));
}

}  // namespace
