#include <gtest/gtest.h>

#include <functional>

#include "base/display_memory.h"
#include "services/raster_screen.h"
#include "state/app_state.h"
#include "state/crosshair.h"
#include "tests/support/picture.h"
#include "tests/support/shell_fixture.h"

namespace {

class CrosshairTest : public ShellTest {};

struct CrosshairCase {
    int x, y;
    int left, top;  // of the pictured region
    std::vector<std::string> rows;
};

// On a white ground the black outline shows: white lines with a one-pixel black border.
// Each case: the mouse position, the top-left of the picture, and the picture.
// clang-format off
const CrosshairCase crosshairCases[] = {
    {320, 100, 309, 94, {
        "#######################",
        "##########...##########",
        "##########.#.##########",
        "##########.#.##########",
        "##########.#.##########",
        "#..........#..........#",
        "#.###################.#",
        "#..........#..........#",
        "##########.#.##########",
        "##########.#.##########",
        "##########.#.##########",
        "##########...##########",
        "#######################",
    }},
    // The parts left of column 0 and above row 0 are not drawn.
    {0, 1, 0, 0, {
        "#..........##",
        "##########.##",
        "#..........##",
        "#.###########",
        "#.###########",
        "#.###########",
        "..###########",
        "#############",
    }},
    // The vertical outline ends on row 199, and the white line crosses it at column 639.
    {639, 199, 627, 192, {
        "#############",
        "#############",
        "###########..",
        "###########.#",
        "###########.#",
        "###########.#",
        "##..........#",
        "##.##########",
    }},
};
// clang-format on

TEST_F(CrosshairTest, DrawsWhiteLinesWithABlackBorderClippedAtTheScreenEdges)
{
    for (const CrosshairCase& c : crosshairCases) {
        SCOPED_TRACE("crosshair at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        fillBox(0, 0, screenWidth - 1, screenHeight - 1, 1);
        DisplayMemory expected = displayMemory();
        drawRows(expected, c.left, c.top, c.rows);
        app.cursorX = static_cast<std::int16_t>(c.x);
        app.cursorY = static_cast<std::int16_t>(c.y);
        drawCrosshair();
        EXPECT_TRUE(sameScreen(displayMemory(), expected));
        EXPECT_TRUE(crosshairShown());
        removeCrosshair();
    }
}

TEST_F(CrosshairTest, SavedRectangleIsClippedToTheScreen)
{
    struct Case {
        int x, y, saveX, saveY;
    };
    for (const Case c : {Case{320, 100, 310, 95}, Case{0, 1, 0, 0}, Case{639, 199, 629, 194}, Case{5, 3, 0, 0}}) {
        app.cursorX = static_cast<std::int16_t>(c.x);
        app.cursorY = static_cast<std::int16_t>(c.y);
        drawCrosshair();
        EXPECT_EQ(app.cursorSaveX, c.saveX) << c.x << ", " << c.y;
        EXPECT_EQ(app.cursorSaveY, c.saveY) << c.x << ", " << c.y;
        removeCrosshair();
    }
}

TEST_F(CrosshairTest, RemovingAfterThePointerMovedRestoresThePictureEverywhere)
{
    displayMemory() = patternedScreen(7);
    const DisplayMemory picture = displayMemory();
    const std::pair<int, int> path[] = {{320, 100}, {0, 1}, {639, 199}, {3, 198}, {636, 2}, {321, 100}};
    for (const auto& [x, y] : path) {
        app.cursorX = static_cast<std::int16_t>(x);
        app.cursorY = static_cast<std::int16_t>(y);
        drawCrosshair();
        app.cursorX = static_cast<std::int16_t>(x + 17);
        app.cursorY = static_cast<std::int16_t>((y + 50) % 200);
        removeCrosshair();
        EXPECT_FALSE(crosshairShown());
        ASSERT_TRUE(sameScreen(displayMemory(), picture)) << "after the crosshair at (" << x << ", " << y << ")";
    }
}

TEST_F(CrosshairTest, RemovingTwiceOrAfterTheScreenWasRedrawnPutsNothingBack)
{
    app.cursorX = 100;
    app.cursorY = 50;
    drawCrosshair();
    removeCrosshair();
    fillBox(0, 0, screenWidth - 1, screenHeight - 1, 1);
    removeCrosshair();
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, screenWidth - 1, screenHeight - 1), screenWidth * screenHeight);

    drawCrosshair();
    fillBox(0, 0, screenWidth - 1, screenHeight - 1, 1);
    forgetCrosshair();
    removeCrosshair();
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, screenWidth - 1, screenHeight - 1), screenWidth * screenHeight);
}

// The crosshair is no change to the picture while its removal restores the screen exactly; once
// anything else writes, or the crosshair is left behind, the screen has changed.
TEST_F(CrosshairTest, CountsAsAWriteOnlyWhereItDoesNotPutTheScreenBack)
{
    displayMemory() = patternedScreen(4);
    app.cursorX = 100;
    app.cursorY = 50;
    struct Case {
        const char* name;
        std::function<void()> between;  // after the crosshair is drawn, before it is removed
        bool changed;
    };
    const Case cases[] = {
        {"drawn and removed", [] {}, false},
        {"drawn twice", [] { drawCrosshair(); }, true},
        {"written under", [] { setPixel(5, 5, 1); }, true},
        {"forgotten", [] { forgetCrosshair(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = displayWriteCount();
        drawCrosshair();
        c.between();
        removeCrosshair();
        EXPECT_EQ(displayWriteCount() != before, c.changed);
    }
}

}  // namespace
