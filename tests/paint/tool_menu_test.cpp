#include <gtest/gtest.h>

#include "paint/state/app_state.h"
#include "paint/tool_menu.h"
#include "services/raster_screen.h"
#include "tests/paint/screen_reference.h"
#include "tests/paint/shell_fixture.h"
#include "tests/support/picture.h"

namespace {

class ToolMenuTest : public ShellTest {};

struct SelectionCase {
    const char* name;
    int toolBefore;
    std::vector<HostMouse> samples;
    int tool, ink, buttons;
};

// The choice comes from the whole screen: every 10 rows the next tool, the left half black ink.
const SelectionCase selectionCases[] = {
    {"y 1 chooses tool 1", 4, {{400, 1, 2}, {400, 1, 0}}, 1, 1, 0},
    {"y 9 is still tool 1", 4, {{400, 9, 2}, {400, 9, 0}}, 1, 1, 0},
    {"y 10 chooses tool 2", 4, {{400, 10, 2}, {400, 10, 0}}, 2, 1, 0},
    {"y 199 chooses tool 20", 4, {{400, 199, 2}, {400, 199, 0}}, 20, 1, 0},
    {"x 319 chooses black ink outside the panel", 1, {{319, 150, 2}, {319, 150, 0}}, 16, 0, 0},
    {"x 320 chooses white ink", 1, {{320, 150, 2}, {320, 150, 0}}, 16, 1, 0},
    {"the release position counts", 1, {{100, 30, 2}, {600, 72, 2}, {600, 72, 0}}, 8, 1, 0},
    {"a short click still makes one pass", 1, {{100, 55, 0}}, 6, 0, 0},
    {"left pressed while right held ends it", 1, {{400, 35, 2}, {100, 45, 3}}, 5, 0, 3},
    {"right released while left held ends it", 1, {{400, 35, 2}, {400, 65, 1}}, 7, 1, 1},
    {"entered with tool 21", 21, {{400, 95, 2}, {400, 95, 0}}, 10, 1, 0},
};

TEST_F(ToolMenuTest, ChoosesFromTheLastPollAndPutsThePictureBack)
{
    for (const SelectionCase& c : selectionCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        displayMemory() = patternedScreen(3);
        const DisplayMemory picture = displayMemory();
        app.tool = static_cast<std::int16_t>(c.toolBefore);
        app.ink = c.ink ? 0 : 1;
        app.buttons = 2;
        host.mouseSamples.assign(c.samples.begin(), c.samples.end());
        runToolMenu();
        EXPECT_EQ(app.tool, c.tool);
        EXPECT_EQ(app.ink, c.ink);
        EXPECT_EQ(app.buttons, c.buttons);
        EXPECT_EQ(host.polls, static_cast<int>(c.samples.size()));
        EXPECT_EQ(app.cursorX, c.samples.back().x);
        EXPECT_EQ(app.cursorY, c.samples.back().y);
        EXPECT_TRUE(sameScreen(displayMemory(), picture));
    }
}

// Deliberately naive pixel-by-pixel box outline and filled box.
void expectBox(DisplayMemory& memory, int x1, int y1, int x2, int y2, int colour)
{
    for (int x = x1; x <= x2; ++x) {
        setPixelOf(memory, x, y1, colour);
        setPixelOf(memory, x, y2, colour);
    }
    for (int y = y1; y <= y2; ++y) {
        setPixelOf(memory, x1, y, colour);
        setPixelOf(memory, x2, y, colour);
    }
}

void expectFill(DisplayMemory& memory, int x1, int y1, int x2, int y2, int colour)
{
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) setPixelOf(memory, x, y, colour);
    }
}

TEST_F(ToolMenuTest, ShowsTheLabelsTheHighlightAndTheInkFrame)
{
    displayMemory() = patternedScreen(5);
    DisplayMemory expected = displayMemory();
    expectFill(expected, 450, 0, 639, 199, 0);
    expectBox(expected, 450, 0, 639, 199, 1);
    expectBox(expected, 480, 20, 530, 30, 1);
    expectFill(expected, 540, 20, 580, 30, 1);
    printExpected(expected, 2, 65, "Menu...");
    const char* labels[] = {" 1. Box", " 2. Filled Box", " 3. Line", " 4. Horizontal Line", " 5. Airbrush",
                            " 6. Free-Hand Draw", " 7. CUT Blit (BLK)", " 8. COPY Blit (OR)", " 9. Circle",
                            "10. Filled Circle", "11. Verticle Line", "12. Text", "13. Adj.Size & Flow",
                            "14. Colour Fill", "15. Tile Fill", "16. Edit Tile", "17. Hair-Line Draw",
                            "18. Pixel Edit", "19. Load", "20. Save"};
    for (int tool = 1; tool <= 20; ++tool) printExpected(expected, tool + 5, 60, labels[tool - 1]);
    // The first pass: the outline again, tool 1's highlight and black ink's frame erased, then
    // tool 13 (y 125) and white ink (x 400) framed.
    expectBox(expected, 450, 0, 639, 199, 1);
    expectBox(expected, 452, 39, 638, 47, 0);
    expectBox(expected, 452, 135, 638, 143, 1);
    expectBox(expected, 478, 18, 533, 32, 0);
    expectBox(expected, 533, 18, 588, 32, 1);

    DisplayMemory secondPass{};
    host.onPoll = [&] {
        if (host.polls == 2) secondPass = displayMemory();
    };
    app.tool = 1;
    app.ink = 0;
    app.buttons = 2;
    host.mouseSamples = {{400, 125, 2}, {400, 125, 2}, {400, 125, 0}};
    runToolMenu();
    EXPECT_TRUE(sameScreen(secondPass, expected));
}

}  // namespace
