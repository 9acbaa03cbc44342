#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "shell/tool_menu.h"
#include "state/app_state.h"
#include "tests/support/picture.h"
#include "tests/support/shell_fixture.h"

namespace {

class ToolMenuTest : public ShellTest {};

// The menu entered with the right button down and `toolBefore` chosen, the mouse reading each
// of `samples` in turn; the screen on each poll is kept.
struct MenuRun {
    std::vector<DisplayMemory> screensAtPolls;
};

MenuRun runMenu(ShellHost& host, int toolBefore, int inkBefore, const std::vector<HostMouse>& samples)
{
    MenuRun run;
    app.tool = static_cast<std::int16_t>(toolBefore);
    app.ink = static_cast<std::int16_t>(inkBefore);
    app.buttons = 2;
    host.mouseSamples.assign(samples.begin(), samples.end());
    host.onPoll = [&] { run.screensAtPolls.push_back(displayMemory()); };
    runToolMenu();
    host.onPoll = nullptr;
    return run;
}

struct SelectionCase {
    const char* name;
    int toolBefore;
    std::vector<HostMouse> samples;
    int tool, ink, buttons;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class MenuSelection : public ToolMenuTest, public ::testing::WithParamInterface<SelectionCase> {};

// The choice comes from the whole screen: every 10 rows the next tool, the left half black ink.
TEST_P(MenuSelection, ChoosesFromTheLastPollAndPutsThePictureBack)
{
    const SelectionCase& c = GetParam();
    displayMemory() = patternedScreen(3);
    const DisplayMemory picture = displayMemory();
    runMenu(host, c.toolBefore, c.ink ? 0 : 1, c.samples);
    EXPECT_EQ(app.tool, c.tool);
    EXPECT_EQ(app.ink, c.ink);
    EXPECT_EQ(app.buttons, c.buttons);
    EXPECT_EQ(host.polls, static_cast<int>(c.samples.size()));
    EXPECT_EQ(app.cursorX, c.samples.back().x);
    EXPECT_EQ(app.cursorY, c.samples.back().y);
    EXPECT_TRUE(sameScreen(displayMemory(), picture));
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, MenuSelection,
    ::testing::Values(
        SelectionCase{"y 1 chooses tool 1", 4, {{400, 1, 2}, {400, 1, 0}}, 1, 1, 0},
        SelectionCase{"y 9 is still tool 1", 4, {{400, 9, 2}, {400, 9, 0}}, 1, 1, 0},
        SelectionCase{"y 10 chooses tool 2", 4, {{400, 10, 2}, {400, 10, 0}}, 2, 1, 0},
        SelectionCase{"y 199 chooses tool 20", 4, {{400, 199, 2}, {400, 199, 0}}, 20, 1, 0},
        SelectionCase{"x 319 chooses black ink outside the panel", 1, {{319, 150, 2}, {319, 150, 0}}, 16, 0, 0},
        SelectionCase{"x 320 chooses white ink", 1, {{320, 150, 2}, {320, 150, 0}}, 16, 1, 0},
        SelectionCase{"the release position counts", 1, {{100, 30, 2}, {600, 72, 2}, {600, 72, 0}}, 8, 1, 0},
        SelectionCase{"a short click still makes one pass", 1, {{100, 55, 0}}, 6, 0, 0},
        SelectionCase{"left pressed while right held ends it", 1, {{400, 35, 2}, {100, 45, 3}}, 5, 0, 3},
        SelectionCase{"right released while left held ends it", 1, {{400, 35, 2}, {400, 65, 1}}, 7, 1, 1},
        SelectionCase{"entered with tool 21", 21, {{400, 95, 2}, {400, 95, 0}}, 10, 1, 0}),
    CaseName{});

// The panel as it shows: black from x 450 to the right edge inside a white outline, the black
// ink's swatch as an outline and the white ink's filled, the title and the twenty labels.
DisplayMemory panelOver(const DisplayMemory& picture)
{
    static constexpr std::string_view labels[] = {" 1. Box",
                                                  " 2. Filled Box",
                                                  " 3. Line",
                                                  " 4. Horizontal Line",
                                                  " 5. Airbrush",
                                                  " 6. Free-Hand Draw",
                                                  " 7. CUT Blit (BLK)",
                                                  " 8. COPY Blit (OR)",
                                                  " 9. Circle",
                                                  "10. Filled Circle",
                                                  "11. Verticle Line",
                                                  "12. Text",
                                                  "13. Adj.Size & Flow",
                                                  "14. Colour Fill",
                                                  "15. Tile Fill",
                                                  "16. Edit Tile",
                                                  "17. Hair-Line Draw",
                                                  "18. Pixel Edit",
                                                  "19. Load",
                                                  "20. Save"};
    DisplayMemory panel = picture;
    fillRect(panel, 450, 0, 639, 199, 0);
    outlineRect(panel, 450, 0, 639, 199, 1);
    outlineRect(panel, 480, 20, 530, 30, 1);
    fillRect(panel, 540, 20, 580, 30, 1);
    printExpected(panel, 2, 65, "Menu...");
    for (int tool = 1; tool <= 20; ++tool) printExpected(panel, tool + 5, 60, labels[tool - 1]);
    return panel;
}

// The highlight frames the text row of the tool's label (row tool + 5) across the panel's inside,
// its top edge one pixel above the row's cells and its bottom edge on their last pixel row.
void frameLabel(DisplayMemory& memory, int tool, int colour)
{
    const int cellTop = 8 * (tool + 5 - 1);
    outlineRect(memory, 452, cellTop - 1, 638, cellTop + 7, colour);
}

// The ink frame around ink 0's swatch, or around ink 1's.
void frameInk(DisplayMemory& memory, int ink, int colour)
{
    if (ink == 0) outlineRect(memory, 478, 18, 533, 32, colour);
    else outlineRect(memory, 533, 18, 588, 32, colour);
}

struct ShownCase {
    const char* name;
    HostMouse pressed;  // the right button goes down here
    HostMouse movedTo;  // and comes up here
    int tool, ink;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class MenuScreen : public ToolMenuTest, public ::testing::WithParamInterface<ShownCase> {};

// Entered after start-up's choice (tool 1, black ink): the panel shows on the picture, with the
// label of the tool under the pointer framed and the chosen ink's swatch framed; the first
// choice's frames are erased when the pointer moves on.
TEST_P(MenuScreen, FramesTheLabelAndTheInkUnderThePointerUntilRelease)
{
    const ShownCase& c = GetParam();
    displayMemory() = patternedScreen(5);
    const DisplayMemory picture = displayMemory();
    const MenuRun run = runMenu(
        host, 1, 0, {{c.pressed.x, c.pressed.y, 2}, {c.movedTo.x, c.movedTo.y, 2}, {c.movedTo.x, c.movedTo.y, 0}});
    EXPECT_EQ(app.tool, c.tool);
    EXPECT_EQ(app.ink, c.ink);
    ASSERT_EQ(run.screensAtPolls.size(), 3u);

    DisplayMemory opened = panelOver(picture);
    EXPECT_TRUE(sameScreen(run.screensAtPolls[0], opened)) << "the panel before the first poll";

    const int firstTool = c.pressed.y / 10 + 1;
    const int firstInk = c.pressed.x < 320 ? 0 : 1;
    DisplayMemory moved = opened;
    frameLabel(moved, 1, 0);
    frameLabel(moved, firstTool, 1);
    frameInk(moved, 0, 0);
    frameInk(moved, firstInk, 1);
    outlineRect(moved, 450, 0, 639, 199, 1);
    frameLabel(moved, firstTool, 0);
    frameLabel(moved, c.tool, 1);
    frameInk(moved, firstInk, 0);
    frameInk(moved, c.ink, 1);
    EXPECT_TRUE(sameScreen(run.screensAtPolls[2], moved)) << "the panel as the button comes up";
    EXPECT_TRUE(sameScreen(displayMemory(), picture));
}

INSTANTIATE_TEST_SUITE_P(
    Pointer, MenuScreen,
    ::testing::Values(
        ShownCase{"tool 13 white ink", {400, 125, 2}, {400, 125, 0}, 13, 1},
        ShownCase{"from tool 13 up to tool 2", {400, 125, 2}, {100, 12, 0}, 2, 0},
        ShownCase{"tool 20 on the panel's bottom edge", {100, 5, 2}, {600, 199, 0}, 20, 1},
        ShownCase{"away from tool 20 the bottom edge waits for the next pass", {600, 195, 2}, {600, 60, 0}, 7, 1},
        ShownCase{"neighbouring labels", {500, 80, 2}, {500, 90, 0}, 10, 1}),
    CaseName{});

}  // namespace
