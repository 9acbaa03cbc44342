/*
 * Drives the outline and filled circle tools with scripted mouse gestures and checks the dumped
 * screens pixel by pixel. The script fragments are joined in a fixed order: title dismissal, an
 * optional textured background, the tool choice, then the press, moves and release. runZel plays
 * the script, and the checks start only once the run has dumped its screen. Expected pictures come
 * from pixelsOfCircle, from stated coordinates or, in the last fill test, from a second run used
 * as a mask.
 */
#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"
#include "tests/tools/gestures.h"

namespace {

constexpr int circleTool = 9;
constexpr int filledCircleTool = 10;

struct OutlineCase {
    const char* name;
    std::string gesture;
    // The centre is where the button goes down. The radius is the horizontal distance to the last
    // position right of the centre; positions level with it or left of it keep the previous
    // radius, and vertical distance plays no part.
    int cx, cy, radius;
};

// GoogleTest finds this overload through the argument's namespace; without it a failing case would
// be shown as raw bytes.
void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

// The instantiation prefix turns this suite into Circles/CircleOutline, so the plain TESTs named
// CircleOutline form a separate suite and do not use this fixture.
class CircleOutline : public ::testing::TestWithParam<OutlineCase> {};

// The guide and the circle drawn while the mouse rests are put back on the texture; only the
// final outline remains.
TEST_P(CircleOutline, LeavesOnlyTheFinalOutline)
{
    const OutlineCase& c = GetParam();
    // Both inks are tried because a leftover pixel does not show where the texture already has the
    // same colour.
    for (const int ink : {0, 1}) {
        const ZelRun run = runZel(dismissTitle + texturedBackground() + chooseTool(circleTool, ink) + c.gesture);
        ASSERT_TRUE(run.screenDumped) << run.output;
        EXPECT_TRUE(sameScreen(run.screen, paintedOver(texturedScreen(), pixelsOfCircle(c.cx, c.cy, c.radius), ink)))
            << "ink " << ink;
    }
}

// In RadiusKeptWhenMovingLeftOfTheCentre the centre is x 150: x 200 gives radius 50, x 170 gives
// 20, and x 120 and x 150 change nothing, so 20 is expected. The guide cases show a large circle
// first, for example 5 - 40 = -35 at the left, so that restoring has to cope with clipping.
INSTANTIATE_TEST_SUITE_P(
    Circles, CircleOutline,
    ::testing::Values(
        OutlineCase{"RadiusFromTheDragToTheRight", pressAt(100, 100) + moveTo(110, 100) + release, 100, 100, 10},
        OutlineCase{"RadiusKeptWhenMovingLeftOfTheCentre",
                    pressAt(150, 80) + moveTo(200, 80) + hold(2) + moveTo(170, 60) + moveTo(120, 120) + hold(2) +
                        moveTo(150, 30) + release,
                    150, 80, 20},
        OutlineCase{"VerticalMovementKeepsTheRadius",
                    pressAt(200, 70) + moveTo(230, 70) + moveTo(230, 140) + moveTo(230, 5) + release, 200, 70, 30},
        OutlineCase{"OnlyLeftOfTheCentreGivesTheCentrePixel",
                    pressAt(200, 70) + moveTo(150, 70) + hold(2) + moveTo(200, 90) + release, 200, 70, 0},
        OutlineCase{"GuideLeavingTheScreenAtTheLeft",
                    pressAt(5, 100) + moveTo(45, 100) + hold(3) + moveTo(45, 130) + hold(1) + release, 5, 100, 40},
        OutlineCase{"GuideLeavingTheScreenAtTheTop",
                    pressAt(60, 8) + moveTo(160, 8) + hold(2) + moveTo(90, 8) + release, 60, 8, 30}),
    CaseName{});

TEST(CircleOutline, RadiusTenReachesTheStatedExtremes)
{
    const ZelRun run = runZel(dismissTitle + chooseTool(circleTool) + pressAt(100, 100) + moveTo(110, 100) + release);
    ASSERT_TRUE(run.screenDumped) << run.output;
    // Radius 10 spans columns 90 to 110 and rows 96 to 104, as 10 / 2.3 = 4.35 rounds to 4. These
    // pixels must be lit while the four strips outside that box stay black, which fixes the extent
    // on each side.
    for (const Pixel p : std::vector<Pixel>{{90, 99}, {90, 100}, {90, 101}, {110, 100}, {100, 96}, {100, 104}}) {
        EXPECT_EQ(pixelOf(run.screen, p.x, p.y), 1) << p.x << ", " << p.y;
    }
    EXPECT_EQ(countWhite(run.screen, 0, 0, 639, 95), 0);
    EXPECT_EQ(countWhite(run.screen, 0, 105, 639, 199), 0);
    EXPECT_EQ(countWhite(run.screen, 0, 0, 89, 199), 0);
    EXPECT_EQ(countWhite(run.screen, 111, 0, 639, 199), 0);
}

// While the mouse rests the circle is drawn in the ink over a guide that is always white.
TEST(CircleOutline, RestingShowsAnInkCircleOverAWhiteGuide)
{
    TempFolder folder;
    const std::string radius40 = folder.file("radius40.bin");
    const std::string radius200 = folder.file("radius200.bin");
    // With ink 0 on a blank screen the circle is visible only where it blackens the white guide.
    // Each dump follows a hold and precedes the release, because the guide is gone afterwards. The
    // radii are 440 - 400 = 40 and 600 - 400 = 200.
    const ZelRun run =
        runZel(dismissTitle + chooseTool(circleTool, 0) + pressAt(400, 100) + moveTo(440, 100) + hold(1) + "dump " +
               radius40 + "\n" + moveTo(600, 100) + hold(1) + "dump " + radius200 + "\n" + release);
    ASSERT_TRUE(run.screenDumped) << run.output;
    const DisplayMemory small = dumpedScreen(radius40);
    // Radius 40: the guide spans rows 100 -+ 17 (40 / 2.3 rounded), the outline too.
    EXPECT_EQ(pixelOf(small, 380, 117), 1) << "guide bottom edge";
    EXPECT_EQ(pixelOf(small, 360, 90), 1) << "guide left edge";
    EXPECT_EQ(pixelOf(small, 400, 90), 1) << "vertical diameter";
    EXPECT_EQ(pixelOf(small, 400, 117), 0) << "the circle's bottom over the guide";
    EXPECT_EQ(pixelOf(small, 360, 100), 0) << "the circle's left end over the guide";
    // Radius 200: the guide's half-height 200 / 2.3 = 86.96 rounds to 87, the outline's is 84.
    EXPECT_TRUE(regionIs(dumpedScreen(radius200), 298, 12,
                         {
                             "...",
                             "###",
                             "...",
                         }));
    // The edges lie at 100 - 87 = 13 and 100 + 87 = 187, the middle rows of the two regions. A
    // half-height of 86 would move them to 14 and 186 and fail. Columns 298 to 300 keep clear of
    // the vertical diameter at 400.
    EXPECT_TRUE(regionIs(dumpedScreen(radius200), 298, 186,
                         {
                             "...",
                             "###",
                             "...",
                         }));
}

struct FillCase {
    int radius;
    // First and last row of the fill, both inclusive: 100 -+ radius / 2.3 rounded, so radius 23
    // gives 90 and 110.
    int topRow, bottomRow;
    std::vector<std::pair<int, std::pair<int, int>>> knownRows;  // row, its first and last pixel
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << "radius " << c.radius; }

class FilledCircle : public ::testing::TestWithParam<FillCase> {};

// Each row of the fill is one span centred on the centre column; no row outside the ellipse.
TEST_P(FilledCircle, FillsTheStatedRows)
{
    const FillCase& c = GetParam();
    const ZelRun run =
        runZel(dismissTitle + chooseTool(filledCircleTool) + pressAt(100, 100) + moveTo(100 + c.radius, 100) + release);
    ASSERT_TRUE(run.screenDumped) << run.output;
    EXPECT_EQ(countWhite(run.screen, 0, 0, 639, c.topRow - 1), 0);
    EXPECT_EQ(countWhite(run.screen, 0, c.bottomRow + 1, 639, 199), 0);
    for (int y = c.topRow; y <= c.bottomRow; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < 640; ++x) {
            if (!pixelOf(run.screen, x, y)) continue;
            if (first < 0) first = x;
            last = x;
        }
        // Stops here for an empty row, since first and last would both still be -1 and the checks
        // below would mean nothing.
        ASSERT_GE(first, 0) << "row " << y << " is empty";
        EXPECT_EQ(countWhite(run.screen, first, y, last, y), last - first + 1) << "row " << y << " has a gap";
        // The centre column is 100, so a symmetric span has ends that add up to 200, such as 77 +
        // 123.
        EXPECT_EQ(first + last, 200) << "row " << y << " is not centred";
    }
    for (const auto& [row, span] : c.knownRows) {
        // The pixels just outside the span must be black too, otherwise a span that is too wide
        // would pass.
        EXPECT_EQ(pixelOf(run.screen, span.first - 1, row), 0) << "row " << row;
        EXPECT_EQ(countWhite(run.screen, span.first, row, span.second, row), span.second - span.first + 1)
            << "row " << row;
        EXPECT_EQ(pixelOf(run.screen, span.second + 1, row), 0) << "row " << row;
    }
}

// Radius 1 fills one pixel only, not three: 99 and 101 in row 100 must stay black. FillCase has no
// name member, so the test names are built from the radius, which must therefore differ between
// cases.
INSTANTIATE_TEST_SUITE_P(
    Circles, FilledCircle,
    ::testing::Values(FillCase{23, 90, 110, {{100, {77, 123}}, {90, {100, 100}}, {110, {100, 100}}}},
                      FillCase{10, 96, 104, {{100, {90, 110}}}}, FillCase{1, 100, 100, {{100, {100, 100}}}}),
    [](const auto& info) { return "Radius" + std::to_string(info.param.radius); });

// The filled circle's guide and resting circles are put back like the outline tool's: the fill
// alone, taken from a blank screen, is all that the same gesture leaves on the texture.
TEST(FilledCircle, GuideLeavingTheScreenLeavesNothingBehind)
{
    const std::string gesture = pressAt(5, 100) + moveTo(45, 100) + hold(3) + moveTo(25, 60) + hold(1) + release;
    // White ink on a blank screen makes each lit pixel part of the fill, so this run serves as the
    // mask for the black fill on the texture.
    const ZelRun alone = runZel(dismissTitle + chooseTool(filledCircleTool, 1) + gesture);
    const ZelRun onTexture = runZel(dismissTitle + texturedBackground() + chooseTool(filledCircleTool, 0) + gesture);
    ASSERT_TRUE(alone.screenDumped && onTexture.screenDumped) << alone.output << onTexture.output;
    // Radius 20 in the end: rows 100 -+ 9, columns up to 25; the radius 40 guide reached x 45, rows 83 .. 117.
    EXPECT_EQ(countWhite(alone.screen, 0, 0, 639, 199), countWhite(alone.screen, 0, 91, 25, 109));
    // The fill would start at 5 - 20 = -15; it has to be clipped to column 0 and still reach the
    // screen edge.
    EXPECT_EQ(pixelOf(alone.screen, 0, 100), 1);
    DisplayMemory expected = texturedScreen();
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (pixelOf(alone.screen, x, y)) setPixelOf(expected, x, y, 0);
        }
    }
    EXPECT_TRUE(sameScreen(onTexture.screen, expected));
}

}  // namespace
