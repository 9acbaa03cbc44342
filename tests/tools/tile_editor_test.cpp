#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "services/text_layer.h"
#include "tests/support/cues.h"
#include "tests/tools/tool_run.h"

namespace {

constexpr int tileEditor = 16;
constexpr int tileFill = 15;

using Rows = std::array<int, 8>;  // pattern rows, top first, bit 7 = left column
constexpr Rows startRows{170, 170, 170, 170, 170, 170, 170, 170};

struct Point {
    int x, y;
};

bool patternBit(const Rows& rows, int x, int y) { return (rows[y % 8] >> (7 - x % 8)) & 1; }

// The editor's screen for a pattern, pixel by pixel: frame, grid of 40 x 20 cells with shared
// edges, white cells for set bits, the preview box and the label.
DisplayMemory editorView(const Rows& rows)
{
    DisplayMemory view{};
    outlineRect(view, 0, 0, 639, 199, 1);
    paintRect(view, 0, 0, 320, 160, [&](int x, int y) {
        const bool onGridLine = x % 40 == 0 || y % 20 == 0;
        return onGridLine || ((rows[y / 20] >> (7 - x / 40)) & 1);
    });
    outlineRect(view, 400, 50, 600, 80, 1);
    paintRect(view, 401, 51, 599, 79, [&](int x, int y) { return patternBit(rows, x, y); });
    printExpected(view, 2, 50, "Tile Edit...");
    return view;
}

// The dump taken inside the editor shows the crosshair parked at (500, 150): its rectangle is
// taken from the actual screen.
void takeCrosshairFrom(const DisplayMemory& actual, DisplayMemory& expected)
{
    paintRect(expected, 490, 145, 510, 155, [&](int x, int y) { return pixelOf(actual, x, y) != 0; });
}

int editorCues(const std::string& toneLog) { return timesIn(toneLog, toneLogOf({tileEditorCue})); }

// A picture the editor covers and must give back: a white box outline and a diagonal stroke.
DisplayMemory picture()
{
    DisplayMemory memory{};
    outlineRect(memory, 100, 50, 200, 120, 1);
    for (int i = 0; i < 150; ++i) setPixelOf(memory, 250 + i, 10 + i, 1);
    return memory;
}

// Opens the editor with a click that is released before the editor's first poll.
std::string openEditor() { return chooseTool(tileEditor) + clickAt(630, 190); }
const std::string parkAndDump = "move 500 150\ndump editor.bin\n";
const std::string closeEditor = "down right\nup\n";

struct EditCase {
    const char* name;
    std::vector<Point> clicks;
    Rows rows;
    friend void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }
};

class TileEditorClicks : public ::testing::TestWithParam<EditCase> {};

TEST_P(TileEditorClicks, ToggleTheCellUnderTheCursorAndKeepThePattern)
{
    const EditCase& c = GetParam();
    std::string events = openEditor();
    for (const Point& p : c.clicks) events += clickAt(p.x, p.y);
    events += parkAndDump + closeEditor + chooseTool(tileFill) + clickAt(150, 80);

    ToolRun result;
    runTool(result, picture(), events);

    const DisplayMemory inEditor = result.dumped("editor.bin");
    DisplayMemory expected = editorView(c.rows);
    takeCrosshairFrom(inEditor, expected);
    EXPECT_TRUE(sameScreen(inEditor, expected)) << "editor view";
    EXPECT_EQ(editorCues(result.run.toneLog), static_cast<int>(c.clicks.size()));

    // The picture is back as it was, and a tile fill inside its box paints the edited pattern.
    DisplayMemory filled = picture();
    paintRect(filled, 101, 51, 199, 119, [&](int x, int y) { return patternBit(c.rows, x, y); });
    EXPECT_TRUE(sameScreen(result.run.screen, filled)) << "picture and tile fill after leaving";
}

INSTANTIATE_TEST_SUITE_P(
    TileEditor, TileEditorClicks,
    ::testing::Values(
        EditCase{"StartView", {}, startRows},
        EditCase{"ClickAt60_30TogglesColumn1Row1", {{60, 30}}, {170, 234, 170, 170, 170, 170, 170, 170}},
        EditCase{"SharedEdgeAtX40HitsColumn0", {{40, 30}}, {170, 42, 170, 170, 170, 170, 170, 170}},
        EditCase{"EdgeAtX120HitsEvenColumn2", {{120, 30}}, {170, 138, 170, 170, 170, 170, 170, 170}},
        EditCase{"EdgeAtY20HitsRow0AndY60Row2", {{60, 20}, {60, 60}}, {234, 170, 234, 170, 170, 170, 170, 170}},
        EditCase{"FarClickHitsColumn7Row7", {{500, 190}}, {170, 170, 170, 170, 170, 170, 170, 171}},
        EditCase{"TopLeftCornerHitsColumn0Row0", {{0, 1}}, {42, 170, 170, 170, 170, 170, 170, 170}},
        EditCase{"SecondClickTogglesBack", {{60, 30}, {60, 30}}, startRows}),
    CaseName{});

struct HoldCase {
    const char* name;
    std::string events;  // up to the moment the mouse is parked
    int toggles;
    friend void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }
};

class TileEditorHold : public ::testing::TestWithParam<HoldCase> {};

// Every poll that finds the left button down toggles the cell under the cursor again.
TEST_P(TileEditorHold, TogglesOnEveryPollWithTheLeftButtonDown)
{
    const HoldCase& c = GetParam();
    ToolRun result;
    runTool(result, blankScreen(), c.events + parkAndDump + closeEditor);
    DisplayMemory expected = editorView(c.toggles % 2 ? Rows{170, 234, 170, 170, 170, 170, 170, 170} : startRows);
    takeCrosshairFrom(result.dumped("editor.bin"), expected);
    EXPECT_TRUE(sameScreen(result.dumped("editor.bin"), expected));
    EXPECT_EQ(editorCues(result.run.toneLog), c.toggles);
}

INSTANTIATE_TEST_SUITE_P(
    TileEditor, TileEditorHold,
    ::testing::Values(HoldCase{"HeldForTwoMorePolls", openEditor() + "move 60 30\ndown left\nhold 2\nup\n", 3},
                      HoldCase{"HeldForThreeMorePolls", openEditor() + "move 60 30\ndown left\nhold 3\nup\n", 4},
                      HoldCase{"OpeningPressStillDownAtTheFirstPoll",
                               chooseTool(tileEditor) + "move 60 30\ndown left\nhold 1\nup\n", 1}),
    CaseName{});

TEST(TileEditor, ClearedPatternMakesALaterTileFillChangeNothingAndEnd)
{
    std::string events = openEditor();
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; col += 2) events += clickAt(40 * col + 20, 20 * row + 10);
    events += parkAndDump + closeEditor + chooseTool(tileFill) + clickAt(320, 100);

    ToolRun result;
    runTool(result, blankScreen(), events);
    DisplayMemory expected = editorView({0, 0, 0, 0, 0, 0, 0, 0});
    takeCrosshairFrom(result.dumped("editor.bin"), expected);
    EXPECT_TRUE(sameScreen(result.dumped("editor.bin"), expected));
    EXPECT_TRUE(sameScreen(result.run.screen, blankScreen()));
}

}  // namespace
