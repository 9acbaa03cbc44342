#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/raster_screen.h"
#include "services/rounding.h"
#include "services/text_layer.h"
#include "tests/support/error_number.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_program.h"
#include "tests/support/picture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

class RasterScreen : public FreshProgramTest {};

Pixels whitePixels()
{
    Pixels pixels;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (pixelOf(displayMemory(), x, y)) pixels.insert({x, y});
        }
    }
    return pixels;
}

// The line through on-screen end points from its closed form: step j along the major axis and
// floor((4 j minor + 3 major) / (4 major)) along the minor axis, traced from the left end.
Pixels referenceLine(int x1, int y1, int x2, int y2)
{
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int major = std::max(dx, std::abs(dy));
    const int minor = std::min(dx, std::abs(dy));
    const bool majorY = std::abs(dy) >= dx;
    const int stepY = dy < 0 ? -1 : 1;
    Pixels pixels;
    for (int j = 0; j <= major; ++j) {
        const int across = major == 0 ? 0 : (4 * j * minor + 3 * major) / (4 * major);
        pixels.insert(majorY ? std::pair{x1 + across, y1 + stepY * j} : std::pair{x1 + j, y1 + stepY * across});
    }
    return pixels;
}

TEST(RoundToPixel, RoundsToNearestWithHalvesToEvenAndSaturates)
{
    const std::vector<std::pair<float, int>> cases = {
        {2.5f, 2},        {3.5f, 4},         {-0.5f, 0},          {-1.5f, -2},          {0.5f, 0},
        {1.5f, 2},        {318.5f, 318},     {-0.4f, 0},          {-0.6f, -1},          {2.49f, 2},
        {1e20f, INT_MAX}, {-1e20f, INT_MIN}, {INFINITY, INT_MAX}, {-INFINITY, INT_MIN}, {NAN, 0},
    };
    for (const auto& [value, pixel] : cases) EXPECT_EQ(roundHalfEven(value), pixel) << "value " << value;
}

TEST_F(RasterScreen, LinesMoveAcrossOnceTheExactLinePassesAQuarterPixel)
{
    struct Case {
        int x1, y1, x2, y2;
        std::vector<std::string> picture;  // from (0, 0)
    };
    // Each case: the line's ends, then the picture from (0, 0).
    // clang-format off
    const std::vector<Case> cases = {
        {0, 0, 4, 1, {"#....",
                      ".####"}},
        {0, 0, 10, 1, {"###........",
                       "...########"}},
        {0, 1, 4, 0, {".####",
                      "#...."}},
        {2, 0, 3, 4, {"..#.",
                      "...#",
                      "...#",
                      "...#",
                      "...#"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        displayMemory().fill(0);
        drawLine({c.x1, c.y1}, {c.x2, c.y2}, 1);
        EXPECT_TRUE(regionIs(displayMemory(), 0, 0, c.picture))
            << "(" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")";
    }
}

TEST_F(RasterScreen, LinesFollowTheClosedFormAndIgnoreTheOrderOfTheirEnds)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> column(0, screenWidth - 1);
    std::uniform_int_distribution<int> row(0, screenHeight - 1);
    for (int i = 0; i < 300; ++i) {
        const int x1 = column(random), y1 = row(random);
        const int x2 = i % 3 == 0 ? x1 + column(random) % 9 : column(random);
        const int y2 = i % 5 == 0 ? y1 : row(random);
        if (x2 >= screenWidth) continue;
        displayMemory().fill(0);
        drawLine({x1, y1}, {x2, y2}, 1);
        ASSERT_EQ(whitePixels(), referenceLine(x1, y1, x2, y2))
            << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
        drawLine({x2, y2}, {x1, y1}, 0);
        ASSERT_TRUE(whitePixels().empty()) << "reversed (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
    }
}

TEST_F(RasterScreen, LinesLeavingTheScreenAreShortenedToItsEdgesFirst)
{
    struct Case {
        int x1, y1, x2, y2;
        Pixels expected;
    };
    const std::vector<Case> cases = {
        // Crosses x = 0 at y = 0.75, which rounds to 1: traced as (0, 1)-(6, 3).
        {-2, 0, 6, 3, referenceLine(0, 1, 6, 3)},
        {6, 3, -2, 0, referenceLine(0, 1, 6, 3)},
        {-10, 0, 10, 20, referenceLine(0, 10, 10, 20)},
        {630, 190, 650, 210, referenceLine(630, 190, 639, 199)},
        {0, 50, 640, 50, referenceLine(0, 50, 639, 50)},
        {INT_MIN, 100, INT_MAX, 100, referenceLine(0, 100, 639, 100)},
        {5, INT_MIN, 5, INT_MAX, referenceLine(5, 0, 5, 199)},
        {0, 200, 639, 200, {}},
        {-10, -10, -1, 300, {}},
        {-5, 3, 3, -5, {}},
        {-3, 3, 3, -3, {{0, 0}}},
        {700, 50, 700, 50, {}},
    };
    for (const auto& c : cases) {
        displayMemory().fill(0);
        drawLine({c.x1, c.y1}, {c.x2, c.y2}, 1);
        EXPECT_EQ(whitePixels(), c.expected) << "(" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")";
    }
}

TEST_F(RasterScreen, BoxesOutlineAndFillOnlyTheirOnScreenPixels)
{
    drawBox({1, 1, 5, 3}, 1);
    drawBox({8, 2, 8, 2}, 1);
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0,
                         {
                             ".........",
                             ".#####...",
                             ".#...#..#",
                             ".#####...",
                             ".........",
                         }));
    displayMemory().fill(0);
    fillBox({5, 5, -5, -5}, 1);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, screenWidth - 1, screenHeight - 1), 36);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 5, 5), 36);

    displayMemory().fill(0);
    fillBox({-1000, -1000, 1000, 1000}, 1);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, screenWidth - 1, screenHeight - 1), screenWidth * screenHeight);
    for (int i = 8000; i < bankBytes; ++i) ASSERT_EQ(displayMemory()[i], 0) << "tail byte " << i;
    for (int i = bankBytes + 8000; i < displayMemoryBytes; ++i) ASSERT_EQ(displayMemory()[i], 0) << "tail byte " << i;
}

// Each pixel the span covers takes its own bit of the pattern; all others keep their value.
TEST_F(RasterScreen, SpansMatchAPixelByPixelReferenceAtEveryOffset)
{
    std::mt19937 random(11);
    DisplayMemory background;
    for (auto& byte : background) byte = static_cast<std::uint8_t>(random());
    const std::vector<int> lengths = {1, 2, 3, 7, 8, 9, 15, 16, 17, 40, 640, 700};
    for (int x1 = -9; x1 < 17; ++x1) {
        for (const int length : lengths) {
            for (const int x1AtRight : {0, 1}) {
                const auto pattern = static_cast<std::uint8_t>(random());
                const int x2 = x1 + length - 1;
                displayMemory() = background;
                if (x1AtRight) {
                    paintSpan(x2, x1, 3, pattern);
                } else {
                    paintSpan(x1, x2, 3, pattern);
                }
                DisplayMemory expected = background;
                for (int x = std::max(x1, 0); x <= std::min(x2, screenWidth - 1); ++x) {
                    setPixelOf(expected, x, 3, (pattern >> (7 - x % 8)) & 1);
                }
                ASSERT_TRUE(sameScreen(displayMemory(), expected)) << "span " << x1 << " .. " << x2;
                ASSERT_TRUE(displayMemory() == expected) << "bytes beyond the span changed";
            }
        }
    }
    displayMemory() = background;
    paintSpan(0, 639, -1, 0xFF);
    paintSpan(0, 639, 200, 0xFF);
    paintSpan(640, 900, 5, 0xFF);
    EXPECT_TRUE(displayMemory() == background);
}

TEST_F(RasterScreen, PixelsAreSetAndReadOnlyOnTheScreen)
{
    setPixel({roundHalfEven(2.5f), roundHalfEven(3.5f)}, 1);
    setPixel({roundHalfEven(-0.4f), 0}, 7);
    setPixel({roundHalfEven(-0.6f), 1}, 1);
    setPixel({640, 0}, 1);
    setPixel({0, -1}, 1);
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0,
                         {
                             "#...",
                             "....",
                             "....",
                             "....",
                             "..#.",
                         }));
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, screenWidth - 1, screenHeight - 1), 2);
    EXPECT_EQ(readPixel({2, 4}), 1);
    EXPECT_EQ(readPixel({3, 4}), 0);
    EXPECT_EQ(readPixel({640, 0}), -1);
    EXPECT_EQ(readPixel({0, 200}), -1);
    EXPECT_EQ(readPixel({-1, 0}), -1);
    setPixel({2, 4}, 0);
    EXPECT_EQ(readPixel({2, 4}), 0);
}

TEST_F(RasterScreen, CirclesAreSquashedByTheScreenAspect)
{
    drawCircle({5, 5}, 0.0f, 1);
    EXPECT_TRUE(regionIs(displayMemory(), 4, 4,
                         {
                             "...",
                             ".#.",
                             "...",
                         }));
    displayMemory().fill(0);
    drawCircle({5, 5}, 1.4f, 1);
    EXPECT_TRUE(regionIs(displayMemory(), 3, 4,
                         {
                             ".....",
                             ".###.",
                             ".....",
                         }));
    displayMemory().fill(0);
    drawCircle({100, 100}, 10.0f, 1);
    EXPECT_TRUE(regionIs(displayMemory(), 89, 95,
                         {
                             ".......................",
                             "......###########......",
                             "...###...........###...",
                             "..#.................#..",
                             ".#...................#.",
                             ".#...................#.",
                             ".#...................#.",
                             "..#.................#..",
                             "...###...........###...",
                             "......###########......",
                             ".......................",
                         }));
}

TEST_F(RasterScreen, CirclesRefuseNegativeAndOverflowingRadii)
{
    const std::vector<std::pair<float, int>> cases = {
        {-1.0f, 5}, {-1e30f, 5}, {NAN, 5}, {32767.6f, 6}, {40000.0f, 6}, {1e30f, 6}, {-0.4f, 0}, {639.0f, 0},
    };
    for (const auto& [radius, error] : cases) {
        const float r = radius;
        EXPECT_EQ(errorNumberOf([r] { drawCircle({320, 100}, r, 1); }), error) << "radius " << radius;
    }
    displayMemory().fill(0);
    drawCircle({INT_MAX, INT_MIN}, 300.0f, 1);
    drawCircle({-400, 100}, 300.0f, 1);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, screenWidth - 1, screenHeight - 1), 0);
}

TEST_F(RasterScreen, TheRandomSequenceStartsTheSameEveryRun)
{
    const std::vector<double> first = {0.7055475, 0.5334240, 0.5795186};
    for (const double value : first) EXPECT_NEAR(randomUnit(), value, 5e-8);
    restartRandomSequence();
    EXPECT_NEAR(randomUnit(), first[0], 5e-8);
    for (int i = 0; i < 100000; ++i) {
        const float value = randomUnit();
        ASSERT_TRUE(value >= 0.0f && value < 1.0f) << value;
        ASSERT_EQ(value * 16777216.0f, std::floor(value * 16777216.0f)) << "not a 24-bit value";
    }
}

TEST_F(RasterScreen, EnteringTheGraphicsModeClearsEveryByteAndHomesTheCursor)
{
    FakeHost fakeHost;
    displayMemory().fill(0xA5);
    setTextCursor(12, 40);
    enterGraphicsMode();
    EXPECT_TRUE(fakeHost.graphics);
    for (int i = 0; i < displayMemoryBytes; ++i) ASSERT_EQ(displayMemory()[i], 0) << "byte " << i;
    EXPECT_EQ(textCursorRow(), 1);
    EXPECT_EQ(textCursorColumn(), 1);
    leaveGraphicsMode();
    EXPECT_FALSE(fakeHost.graphics);
}

}  // namespace
