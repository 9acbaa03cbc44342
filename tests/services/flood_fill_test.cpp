#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "services/flood_fill.h"
#include "services/raster_screen.h"
#include "tests/support/error_number.h"
#include "tests/support/fresh_program.h"
#include "tests/support/picture.h"
#include "tests/support/seed_area.h"

namespace {

using Pattern = std::vector<std::uint8_t>;

class FloodFill : public FreshProgramTest {};

// `before` with the whole of the seed's area painted: in the colour, or each pixel in its tile bit.
DisplayMemory wholeAreaPainted(const DisplayMemory& before, const AskedFill& fill)
{
    SeedArea area;
    area.mark(before, fill.seedX, fill.seedY, borderOf(fill));
    DisplayMemory painted = before;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (!area.contains(x, y)) continue;
            setPixelOf(painted, x, y, fill.kind == AskedFill::Kind::ByTile ? tileBit(fill.pattern, x, y) : fill.colour);
        }
    }
    return painted;
}

// A black screen with 20 + 10 x scene random white lines, and a random seed on it.
struct Seed {
    int x, y;
};

Seed drawLineScene(std::mt19937& random, int scene)
{
    std::uniform_int_distribution<int> column(0, screenWidth - 1);
    std::uniform_int_distribution<int> row(0, screenHeight - 1);
    displayMemory().fill(0);
    for (int i = 0; i < 20 + scene * 10; ++i) drawLine({column(random), row(random)}, {column(random), row(random)}, 1);
    return {column(random), row(random)};
}

enum class ZeroRows { Allowed, Excluded };

// A pattern of 1 + scene % 9 random rows, each byte masked with `mask`.
Pattern randomPattern(std::mt19937& random, int scene, std::uint8_t mask, ZeroRows zeroRows)
{
    std::uniform_int_distribution<int> anyByte(0, 255);
    Pattern pattern(1 + scene % 9);
    for (auto& byte : pattern) {
        do byte = static_cast<std::uint8_t>(anyByte(random) & mask);
        while (zeroRows == ZeroRows::Excluded && byte == 0);
    }
    return pattern;
}

TEST_F(FloodFill, SeedsOffTheScreenOrOnTheBorderChangeNothing)
{
    drawBox({10, 10, 30, 20}, 1);
    const DisplayMemory before = displayMemory();
    fillByColour({700, 50}, 1);
    fillByColour({-1, 0}, 1);
    fillByColour({5, 200}, 1);
    fillByColour({10, 15}, 1);
    fillByTile({700, 50}, Pattern{0xFF});
    fillByTile({30, 12}, Pattern{0xFF});
    EXPECT_TRUE(displayMemory() == before);
}

TEST_F(FloodFill, ColourFillsCoverTheWholeConnectedAreaAndNothingElse)
{
    fillByColour({123, 45}, 1);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), screenWidth * screenHeight);
    for (const int tail : {8000, 8191, 16192, 16383}) EXPECT_EQ(displayMemory()[tail], 0) << "tail byte " << tail;

    displayMemory().fill(0);
    // A U seeded at the top of its left arm, and a diamond of diagonal lines that touch only at corners.
    drawRows(displayMemory(), 0, 0,
             {
                 "############",
                 "#..######..#",
                 "#..######..#",
                 "#..........#",
                 "############",
                 "......#.....",
                 ".....#.#....",
                 "....#...#...",
                 ".....#.#....",
                 "......#.....",
             });
    fillByColour({1, 1}, 1);
    fillByColour({6, 7}, 1);
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0,
                         {
                             "############",
                             "############",
                             "############",
                             "############",
                             "############",
                             "......#.....",
                             ".....###....",
                             "....#####...",
                             ".....###....",
                             "......#.....",
                         }));

    displayMemory().fill(0xFF);
    drawBox({100, 50, 200, 150}, 0);
    fillByColour({150, 100}, 0);
    EXPECT_EQ(countWhite(displayMemory(), 100, 50, 200, 150), 0);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), screenWidth * screenHeight - 101 * 101);
}

TEST_F(FloodFill, ColourFillsPaintExactlyTheSeedsAreaOnRandomScenes)
{
    std::mt19937 random(21);
    for (int scene = 0; scene < 24; ++scene) {
        const auto [x, y] = drawLineScene(random, scene);
        const int colour = scene % 2;
        if (colour == 0) {
            for (auto& byte : displayMemory()) byte = static_cast<std::uint8_t>(~byte);
        }
        const DisplayMemory expected = wholeAreaPainted(displayMemory(), {x, y, AskedFill::Kind::ByColour, colour, {}});
        fillByColour({x, y}, colour);
        ASSERT_TRUE(sameScreen(displayMemory(), expected)) << "scene " << scene << " seed (" << x << ", " << y << ")";
    }
}

// Scenes of white boxes whose sides lie on byte edges, so that every black run is 8 or more
// pixels wide and any non-zero pattern row changes it: the fill reaches the whole area.
TEST_F(FloodFill, TileFillsPaintTheWholeAreaWhereEveryRunIsEightPixelsWide)
{
    std::mt19937 random(34);
    std::uniform_int_distribution<int> byteColumn(0, bytesPerRow - 1);
    std::uniform_int_distribution<int> row(0, screenHeight - 1);
    for (int scene = 0; scene < 24; ++scene) {
        displayMemory().fill(0);
        for (int box = 0; box < 10 + scene * 4; ++box) {
            const int left = byteColumn(random), right = std::min(bytesPerRow - 1, left + byteColumn(random) % 6);
            const int top = row(random), bottom = std::min(screenHeight - 1, top + row(random) % 12);
            fillBox({8 * left, top, 8 * right + 7, bottom}, 1);
        }
        const int x = 8 * byteColumn(random) + scene % 8, y = row(random);
        const Pattern pattern = randomPattern(random, scene, 0xFF, ZeroRows::Excluded);
        const DisplayMemory expected = wholeAreaPainted(displayMemory(), {x, y, AskedFill::Kind::ByTile, 1, pattern});
        fillByTile({x, y}, pattern);
        ASSERT_TRUE(sameScreen(displayMemory(), expected)) << "scene " << scene << " seed (" << x << ", " << y << ")";
    }
}

// On any scene, with all-zero rows or not, a tile fill changes only pixels of the seed's black
// area, each to its pattern bit, and ends.
TEST_F(FloodFill, TileFillsChangeOnlyTheSeedsAreaAndOnlyToTheirPatternBits)
{
    std::mt19937 random(55);
    SeedArea area;
    for (int scene = 0; scene < 24; ++scene) {
        const auto [x, y] = drawLineScene(random, scene);
        const Pattern pattern = randomPattern(random, scene, scene % 3 == 0 ? 0x81 : 0xFF, ZeroRows::Allowed);
        const DisplayMemory before = displayMemory();
        fillByTile({x, y}, pattern);
        const char* fault = fillFaultOf(before, displayMemory(), {x, y, AskedFill::Kind::ByTile, 1, pattern},
                                        Completion::Finished, area);
        ASSERT_TRUE(fault == nullptr) << fault << ": scene " << scene << " seed (" << x << ", " << y << ")";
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
        fillByTile({seed.first, seed.second}, pattern);
        DisplayMemory expected{};
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) setPixelOf(expected, x, y, tileBit(pattern, x, y));
        }
        EXPECT_TRUE(sameScreen(displayMemory(), expected)) << "pattern of " << pattern.size() << " rows";
    }
    // A second fill of the stripes from an odd row is boxed in by white rows and changes nothing.
    const Pattern stripes = {255, 0, 255, 0, 255, 0, 255, 0};
    displayMemory().fill(0);
    fillByTile({0, 0}, stripes);
    const DisplayMemory striped = displayMemory();
    fillByTile({100, 51}, stripes);
    EXPECT_TRUE(displayMemory() == striped);
}

TEST_F(FloodFill, TileRunsThatThePatternLeavesUnchangedStopTheSpreading)
{
    // The corridor's columns 8 and 9 fall on 0 bits of every row: the fill does not pass it.
    drawRows(displayMemory(), 0, 0,
             {
                 "..........####",
                 "########..####",
                 "########..####",
                 "########......",
             });
    fillByTile({0, 0}, Pattern{0x3F});
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0,
                         {
                             "..######..####",
                             "########..####",
                             "########..####",
                             "########......",
                         }));
}

TEST_F(FloodFill, AllZeroPatternRowsCarryTheFillOnWhereUnchangedRunsStopIt)
{
    // Even rows 0x0F, odd rows all zero. The middle chamber is reached only through the gap on
    // odd row 3; below it, the hole in row 6 at columns 10 and 11 falls on 0 bits and stops the
    // fill, while the hole at columns 5 and 6 changes and lets it into the lower left chamber.
    drawRows(displayMemory(), 0, 0,
             {
                 "###################",
                 "#........#........#",
                 "#........#........#",
                 "#.................#",
                 "#........#........#",
                 "#........#........#",
                 "#####..###..#######",
                 "#........#........#",
                 "#........#........#",
                 "#........#........#",
                 "###################",
             });
    fillByTile({2, 2}, Pattern{0x0F, 0x00});
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0,
                         {
                             "###################",
                             "#........#........#",
                             "#...####.#..####..#",
                             "#.................#",
                             "#...####.#..####..#",
                             "#........#........#",
                             "##########..#######",
                             "#........#........#",
                             "#...####.#........#",
                             "#........#........#",
                             "###################",
                         }));
}

TEST_F(FloodFill, AllZeroPatternRowsCarryTheFillDownAStraightCorridor)
{
    // Rows 0, 3 and 6 are 0xFF, the others all zero. Rows 4 and 5 change nothing, yet the fill
    // goes on down the corridor to row 6.
    drawRows(displayMemory(), 0, 0, {"####", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", "####"});
    fillByTile({1, 1}, Pattern{0xFF, 0x00, 0x00});
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0,
                         {"####", "#..#", "#..#", "####", "#..#", "#..#", "####", "#..#", "#..#", "####"}));
}

TEST_F(FloodFill, AllZeroPatternRowsSpreadIntoTheGapsBetweenTeethAtTheScreensCorner)
{
    // Teeth hang from row 190 in the bottom right corner, the screen's edges closing the area.
    // Rows 188 and 190 are all zero and pass the fill on; in row 191 (0x3C) the gaps at columns
    // 624-625 and 639 stay unchanged and stop, the others change and go on to row 193 (0x81),
    // where they stop again.
    drawRows(displayMemory(), 623, 187,
             {
                 "#################",
                 "#................",
                 "#................",
                 "#..###..###..###.",
                 "#..###..###..###.",
                 "#..###..###..###.",
                 "#..###..###..###.",
                 "#..###..###..###.",
                 "#..###..###..###.",
                 "#..###..###..###.",
                 "#..###..###..###.",
                 "#..###..###..###.",
                 "#..###..###..###.",
             });
    const DisplayMemory scene = displayMemory();
    fillByTile({630, 188}, Pattern{0x00, 0x81, 0x00, 0x3C});
    EXPECT_TRUE(regionIs(displayMemory(), 623, 187,
                         {
                             "#################",
                             "#................",
                             "##......##......#",
                             "#..###..###..###.",
                             "#..####.########.",
                             "#..###..###..###.",
                             "#..###..###..###.",
                             "#..###..###..###.",
                             "#..###..###..###.",
                             "#..###..###..###.",
                             "#..###..###..###.",
                             "#..###..###..###.",
                             "#..###..###..###.",
                         }));
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), countWhite(scene, 0, 0, 639, 199) + 7);

    displayMemory() = scene;
    fillByTile({630, 188}, Pattern(8, 0));
    EXPECT_TRUE(displayMemory() == scene);
}

TEST_F(FloodFill, AllZeroPatternRowsKeepSpreadingAroundHolesAndStillEnd)
{
    // Holes in the area would send all-zero rows round and round; the fill ends and paints
    // rows 0 mod 8 everywhere in the area, the holes and the other rows untouched.
    fillBox({100, 50, 200, 60}, 1);
    fillBox({300, 20, 310, 180}, 1);
    drawCircle({500, 100}, 60.0f, 1);
    const DisplayMemory holes = displayMemory();
    fillByTile({0, 1}, Pattern(8, 0));
    EXPECT_TRUE(displayMemory() == holes);

    const Pattern sparse = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    fillByTile({0, 1}, sparse);
    DisplayMemory expected = holes;
    SeedArea area;
    area.mark(holes, 0, 1, 1);
    for (int y = 0; y < screenHeight; y += 8) {
        for (int x = 0; x < screenWidth; ++x) {
            if (area.contains(x, y)) setPixelOf(expected, x, y, 1);
        }
    }
    EXPECT_TRUE(sameScreen(displayMemory(), expected));
}

TEST_F(FloodFill, AFullSpanStoreRaisesOutOfMemoryAndKeepsWhatWasPainted)
{
    // A comb: every tooth waits in the store while the fill runs along the back.
    for (int x = 0; x < screenWidth; x += 4) fillBox({x + 1, 10, x + 3, 199}, 1);
    const DisplayMemory comb = displayMemory();
    setFillSpanCapacity(20);
    EXPECT_EQ(errorNumberOf([] { fillByColour({0, 0}, 1); }), 7);
    const int painted = countWhite(displayMemory(), 0, 0, 639, 199) - countWhite(comb, 0, 0, 639, 199);
    EXPECT_GT(painted, 0);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 0), screenWidth);

    displayMemory() = comb;
    setFillSpanCapacity(0);
    EXPECT_EQ(errorNumberOf([] { fillByTile({0, 0}, Pattern{0x55}); }), 7);
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0, {".#.#.#.#"}));

    displayMemory() = comb;
    setFillSpanCapacity(defaultFillSpanCapacity);
    fillByColour({0, 0}, 1);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), screenWidth * screenHeight);
}

TEST_F(FloodFill, ARunIsPaintedBeforeItsSpanIsRefused)
{
    // With room for two spans, the seed's row queues both of its own; the downward one finds
    // the teeth, paints each before queueing it, and the third tooth's span finds no room.
    drawRows(displayMemory(), 0, 0,
             {
                 "###########",
                 "#.........#",
                 "#.#.#.#.#.#",
                 "#.#.#.#.#.#",
                 "###########",
             });
    setFillSpanCapacity(2);
    EXPECT_EQ(errorNumberOf([] { fillByColour({1, 1}, 1); }), 7);
    EXPECT_TRUE(regionIs(displayMemory(), 0, 0,
                         {
                             "###########",
                             "###########",
                             "#######.#.#",
                             "#.#.#.#.#.#",
                             "###########",
                         }));
}

TEST_F(FloodFill, PatternsOfNoneOrMoreThanSixtyFourBytesAreRefused)
{
    EXPECT_EQ(errorNumberOf([] { fillByTile({0, 0}, Pattern{}); }), 5);
    EXPECT_EQ(errorNumberOf([] { fillByTile({0, 0}, Pattern(65, 0xFF)); }), 5);
    EXPECT_EQ(errorNumberOf([] { fillByTile({700, 0}, Pattern(65, 0xFF)); }), 5);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), 0);
    Pattern tall(64, 0);
    tall[63] = 0xFF;
    fillByTile({0, 0}, tall);
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, 639, 199), 3 * screenWidth);
    EXPECT_EQ(countWhite(displayMemory(), 0, 191, 639, 191), screenWidth);
}

}  // namespace
