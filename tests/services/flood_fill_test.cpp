#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <random>
#include <vector>

#include "services/flood_fill.h"
#include "services/raster_screen.h"
#include "tests/support/error_number.h"
#include "tests/support/picture.h"

namespace {

using Pattern = std::vector<std::uint8_t>;

class FloodFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        displayMemory().fill(0);
        restartRandomSequence();
        setFillSpanCapacity(defaultFillSpanCapacity);
    }
    void TearDown() override { setFillSpanCapacity(defaultFillSpanCapacity); }
};

int patternBit(const Pattern& pattern, int x, int y) { return (pattern[y % pattern.size()] >> (7 - x % 8)) & 1; }

// The fill rules followed pixel by pixel, with an unbounded queue. Only for areas where the
// rules end by themselves: every pattern row non-zero, or no hole for all-zero rows to circle.
void referenceFill(DisplayMemory& memory, int seedX, int seedY, int border, const Pattern& pattern, bool byTile)
{
    struct Span {
        int y, x1, x2, direction;
    };
    auto fillable = [&](int x, int y) { return x >= 0 && x < screenWidth && pixelOf(memory, x, y) != border; };
    auto paint = [&](int y, int left, int right) {
        bool changed = false;
        for (int x = left; x <= right; ++x) {
            const int value = patternBit(pattern, x, y);
            changed = changed || value != pixelOf(memory, x, y);
            setPixelOf(memory, x, y, value);
        }
        return changed;
    };
    if (seedX < 0 || seedX >= screenWidth || seedY < 0 || seedY >= screenHeight || !fillable(seedX, seedY)) return;
    int left = seedX, right = seedX;
    while (fillable(left - 1, seedY)) --left;
    while (fillable(right + 1, seedY)) ++right;
    paint(seedY, left, right);
    std::deque<Span> pending = {{seedY, left, right, -1}, {seedY, left, right, 1}};
    while (!pending.empty()) {
        const Span span = pending.front();
        pending.pop_front();
        const int y = span.y + span.direction;
        if (y < 0 || y >= screenHeight) continue;
        for (int x = span.x1; x <= span.x2; ++x) {
            if (!fillable(x, y)) continue;
            int runLeft = x, runRight = x;
            while (fillable(runLeft - 1, y)) --runLeft;
            while (fillable(runRight + 1, y)) ++runRight;
            const bool zeroRow = byTile && pattern[y % pattern.size()] == 0;
            if (paint(y, runLeft, runRight) || zeroRow) {
                pending.push_back({y, runLeft, runRight, span.direction});
                if (runLeft < span.x1) pending.push_back({y, runLeft, span.x1 - 1, -span.direction});
                if (runRight > span.x2) pending.push_back({y, span.x2 + 1, runRight, -span.direction});
            }
            x = runRight + 1;
        }
    }
}

void drawRandomLines(std::mt19937& random, int count)
{
    std::uniform_int_distribution<int> column(0, screenWidth - 1);
    std::uniform_int_distribution<int> row(0, screenHeight - 1);
    for (int i = 0; i < count; ++i) drawLine(column(random), row(random), column(random), row(random), 1);
}

TEST_F(FloodFill, SeedsOffTheScreenOrOnTheBorderChangeNothing)
{
    drawBox(10, 10, 30, 20, 1);
    const DisplayMemory before = displayMemory();
    fillByColour(700, 50, 1);
    fillByColour(-1, 0, 1);
    fillByColour(5, 200, 1);
    fillByColour(10, 15, 1);
    fillByTile(700, 50, Pattern{0xFF});
    fillByTile(30, 12, Pattern{0xFF});
    EXPECT_TRUE(displayMemory() == before);
}

TEST_F(FloodFill, ColourFillsCoverTheWholeConnectedAreaAndNothingElse)
{
    fillByColour(123, 45, 1);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), screenWidth * screenHeight);
    for (const int tail : {8000, 8191, 16192, 16383}) EXPECT_EQ(displayMemory()[tail], 0) << "tail byte " << tail;

    displayMemory().fill(0);
    // A U seeded at the top of its left arm, and a diamond of diagonal lines that touch only at corners.
    drawRows(displayMemory(), 0, 0,
             {"############", "#..######..#", "#..######..#", "#..........#", "############", "......#.....",
              ".....#.#....", "....#...#...", ".....#.#....", "......#....."});
    fillByColour(1, 1, 1);
    fillByColour(6, 7, 1);
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0,
                         {"############", "############", "############", "############", "############",
                          "......#.....", ".....###....", "....#####...", ".....###....", "......#....."}));

    displayMemory().fill(0xFF);
    drawBox(100, 50, 200, 150, 0);
    fillByColour(150, 100, 0);
    EXPECT_EQ(countWhite(displayMemory(), 100, 50, 200, 150), 0);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), screenWidth * screenHeight - 101 * 101);
}

// The seed's area found pixel by pixel, independently of the fill's runs: every pixel reached
// from the seed through left, right, upper and lower neighbours that lacks the border colour.
std::vector<bool> seedArea(const DisplayMemory& memory, int seedX, int seedY, int border)
{
    std::vector<bool> inside(screenWidth * screenHeight, false);
    if (pixelOf(memory, seedX, seedY) == border) return inside;
    std::vector<std::pair<int, int>> pending = {{seedX, seedY}};
    inside[seedY * screenWidth + seedX] = true;
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
            if (nx < 0 || nx >= screenWidth || ny < 0 || ny >= screenHeight) continue;
            if (inside[ny * screenWidth + nx] || pixelOf(memory, nx, ny) == border) continue;
            inside[ny * screenWidth + nx] = true;
            pending.emplace_back(nx, ny);
        }
    }
    return inside;
}

TEST_F(FloodFill, FillsChangeTheSeedsAreaFoundPixelByPixelAndNothingElse)
{
    // A colour fill paints exactly the area; a tile fill changes only pixels of the area, each
    // to its pattern bit, and with all-white pattern rows it too paints the whole area.
    std::mt19937 random(33);
    std::uniform_int_distribution<int> column(0, screenWidth - 1);
    std::uniform_int_distribution<int> row(0, screenHeight - 1);
    for (int scene = 0; scene < 60; ++scene) {
        displayMemory().fill(0);
        if (scene % 3 == 0) {
            drawRandomLines(random, 10 + scene * 5);
        } else if (scene % 3 == 1) {
            const int density = scene % 50;
            for (int y = 0; y < screenHeight; ++y)
                for (int x = 0; x < screenWidth; ++x)
                    if (static_cast<int>(random() % 100) < density) setPixel(x, y, 1);
        } else {
            for (int box = 0; box < 25; ++box) drawBox(column(random), row(random), column(random), row(random), 1);
        }
        if (scene % 4 == 3) {
            for (auto& byte : displayMemory()) byte = static_cast<std::uint8_t>(~byte);
        }
        const DisplayMemory before = displayMemory();
        const int x = column(random), y = row(random);
        const int colour = static_cast<int>(random() % 2);
        fillByColour(x, y, colour);
        DisplayMemory expected = before;
        const auto byColour = seedArea(before, x, y, colour);
        for (int i = 0; i < screenWidth * screenHeight; ++i)
            if (byColour[i]) setPixelOf(expected, i % screenWidth, i / screenWidth, colour);
        ASSERT_TRUE(displayMemory() == expected)
            << "scene " << scene << ", colour " << colour << " from (" << x << ", " << y << ")\n"
            << sameScreen(displayMemory(), expected).message();

        const bool allWhite = scene % 5 == 0;
        Pattern pattern(1 + scene % 9, 0xFF);
        if (!allWhite) {
            for (auto& byte : pattern) byte = static_cast<std::uint8_t>(random());
        }
        displayMemory() = before;
        fillByTile(x, y, pattern);
        const auto byTile = seedArea(before, x, y, 1);
        for (int i = 0; i < screenWidth * screenHeight; ++i) {
            const int px = i % screenWidth, py = i / screenWidth;
            const int now = pixelOf(displayMemory(), px, py), was = pixelOf(before, px, py);
            if (!byTile[i]) {
                ASSERT_EQ(now, was) << "scene " << scene << ": tile fill changed (" << px << ", " << py << ")";
            } else if (allWhite || now != was) {
                ASSERT_EQ(now, patternBit(pattern, px, py)) << "scene " << scene << ": (" << px << ", " << py << ")";
            }
        }
        for (const int tail : {8000, 8191, 16192, 16383}) ASSERT_EQ(displayMemory()[tail], before[tail]);
    }
}

TEST_F(FloodFill, TilePatternsAreTiedToTheScreenNotTheSeed)
{
    const std::vector<std::pair<Pattern, std::pair<int, int>>> cases = {
        {Pattern(8, 170), {317, 133}},
        {Pattern{255, 0, 255, 0, 255, 0, 255, 0}, {5, 0}},
        {Pattern{0x81, 0x42, 0x24}, {639, 199}},
    };
    for (const auto& [pattern, seed] : cases) {
        displayMemory().fill(0);
        fillByTile(seed.first, seed.second, pattern);
        DisplayMemory expected{};
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) setPixelOf(expected, x, y, patternBit(pattern, x, y));
        }
        EXPECT_TRUE(sameScreen(displayMemory(), expected)) << "pattern of " << pattern.size() << " rows";
    }
    // A second fill of the stripes from an odd row is boxed in by white rows and changes nothing.
    const Pattern stripes = {255, 0, 255, 0, 255, 0, 255, 0};
    displayMemory().fill(0);
    fillByTile(0, 0, stripes);
    const DisplayMemory striped = displayMemory();
    fillByTile(100, 51, stripes);
    EXPECT_TRUE(displayMemory() == striped);
}

TEST_F(FloodFill, TileRunsThatThePatternLeavesUnchangedStopTheSpreading)
{
    // The corridor's columns 8 and 9 fall on 0 bits of every row: the fill does not pass it.
    drawRows(displayMemory(), 0, 0, {"..........####", "########..####", "########..####", "########......"});
    fillByTile(0, 0, Pattern{0x3F});
    EXPECT_TRUE(
        regionIs(displayMemory(), 0, 0, {"..######..####", "########..####", "########..####", "########......"}));
}

TEST_F(FloodFill, AllZeroPatternRowsFollowTheRulesWhereTheyEndByThemselves)
{
    const std::vector<Pattern> patterns = {Pattern(8, 0), {0, 0x81, 0, 0x3C}, {0x10, 0, 0, 0}};
    for (const auto& pattern : patterns) {
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 190}, {0, 0}, {637, 120}}) {
            displayMemory().fill(0);
            for (int tooth = 1; tooth < screenWidth; tooth += 5) fillBox(tooth, 10, tooth + 2, 199, 1);
            fillBox(600, 30, 639, 31, 1);
            DisplayMemory expected = displayMemory();
            referenceFill(expected, x, y, 1, pattern, true);
            fillByTile(x, y, pattern);
            ASSERT_TRUE(sameScreen(displayMemory(), expected))
                << "seed (" << x << ", " << y << "), first row " << int(pattern[0]);
        }
    }
}

TEST_F(FloodFill, AllZeroPatternRowsKeepSpreadingAroundHolesAndStillEnd)
{
    // Holes in the area would send all-zero rows round and round; the fill ends and paints
    // rows 0 mod 8 everywhere in the area, the holes and the other rows untouched.
    fillBox(100, 50, 200, 60, 1);
    fillBox(300, 20, 310, 180, 1);
    drawCircle(500, 100, 60.0f, 1);
    const DisplayMemory holes = displayMemory();
    fillByTile(0, 1, Pattern(8, 0));
    EXPECT_TRUE(displayMemory() == holes);

    const Pattern sparse = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    fillByTile(0, 1, sparse);
    DisplayMemory expected = holes;
    DisplayMemory insideCircle = holes;
    referenceFill(insideCircle, 500, 100, 1, Pattern{0xFF}, false);
    for (int y = 0; y < screenHeight; y += 8) {
        for (int x = 0; x < screenWidth; ++x) {
            const bool inside = pixelOf(insideCircle, x, y) == 1 && pixelOf(holes, x, y) == 0;
            if (!inside) setPixelOf(expected, x, y, 1);
        }
    }
    EXPECT_TRUE(sameScreen(displayMemory(), expected));
}

TEST_F(FloodFill, AFullSpanStoreRaisesOutOfMemoryAndKeepsWhatWasPainted)
{
    // A comb: every tooth waits in the store while the fill runs along the back.
    for (int x = 0; x < screenWidth; x += 4) fillBox(x + 1, 10, x + 3, 199, 1);
    const DisplayMemory comb = displayMemory();
    setFillSpanCapacity(20);
    EXPECT_EQ(errorNumberOf([] { fillByColour(0, 0, 1); }), 7);
    const int painted = countWhite(displayMemory(), 0, 0, 639, 199) - countWhite(comb, 0, 0, 639, 199);
    EXPECT_GT(painted, 0);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 0), screenWidth);

    displayMemory() = comb;
    setFillSpanCapacity(0);
    EXPECT_EQ(errorNumberOf([] { fillByTile(0, 0, Pattern{0x55}); }), 7);
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0, {".#.#.#.#"}));

    displayMemory() = comb;
    setFillSpanCapacity(defaultFillSpanCapacity);
    fillByColour(0, 0, 1);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), screenWidth * screenHeight);
}

TEST_F(FloodFill, PatternsOfNoneOrMoreThanSixtyFourBytesAreRefused)
{
    EXPECT_EQ(errorNumberOf([] { fillByTile(0, 0, Pattern{}); }), 5);
    EXPECT_EQ(errorNumberOf([] { fillByTile(0, 0, Pattern(65, 0xFF)); }), 5);
    EXPECT_EQ(errorNumberOf([] { fillByTile(700, 0, Pattern(65, 0xFF)); }), 5);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), 0);
    Pattern tall(64, 0);
    tall[63] = 0xFF;
    fillByTile(0, 0, tall);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), 3 * screenWidth);
    EXPECT_EQ(countWhite(displayMemory(), 0, 191, 639, 191), screenWidth);
}

}  // namespace
