#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cues.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/tools/gestures.h"
#include "tests/tools/tool_on_fake_host.h"
#include "tests/tools/tool_run.h"
#include "tools/pixel_editor.h"

namespace {

constexpr int pixelEditor = 18;
const std::string clickLine = expectedToneLogLine(pixelClick);
const std::string editorCue = toneLogOf({pixelEditorCue});

// An 11 x 11 block at (100, 50): spanX = spanY = 10, so zoomX = 62 and zoomY = 19. Its left
// column and bottom row are shown but never edited.
constexpr int editLeft = 100;
constexpr int editTop = 50;
const std::vector<std::string> editRows = {
    ".#..#...#.#", "##.........", "..#.#......", "#...#.#....", "......#.#..", "#.......#.#",
    "..........#", "#.........#", "...##......", "#...##....#", "#.#.#.#.#.#",
};
const std::string selectEditBlock = dragThrough({{editLeft, editTop}, {editLeft + 10, editTop + 10}});
const std::string leaveEditor = "down right\nup\n";
// A resting place for the crosshair that covers neither the 1:1 copy nor the frame.
const std::string parkCursor = moveTo(635, 100);

DisplayMemory editPicture()
{
    DisplayMemory picture{};
    drawRows(picture, editLeft, editTop, editRows);
    return picture;
}

// The crosshair's save rectangle is not part of the editor's screen.
void takeCrosshairArea(DisplayMemory& expected, const DisplayMemory& actual, int x, int y)
{
    for (int py = y - 5; py <= y + 5; ++py) {
        for (int px = x - 10; px <= x + 10; ++px) {
            if (px >= 0 && px < screenWidth && py >= 0 && py < screenHeight) {
                setPixelOf(expected, px, py, pixelOf(actual, px, py));
            }
        }
    }
}

class PixelEditor : public FreshProgramTest {};

TEST_F(PixelEditor, ShowsTheEnlargedViewBesideTheCopyAndWritesBackAnUntouchedBlock)
{
    ToolRun result;
    runTool(result, editPicture(),
            chooseTool(pixelEditor) + selectEditBlock + parkCursor + "dump view.bin\n" + leaveEditor);
    const ZelRun& run = result.run;

    DisplayMemory expected{};
    int whiteCells = 0;
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            if (editRows[j][i + 1] != '#') continue;
            ++whiteCells;
            fillRect(expected, 62 * i, 19 * j, 62 * i + 62, 19 * j + 19, 1);
        }
    }
    outlineRect(expected, 0, 0, 620, 190, 1);
    drawRows(expected, 629, 0, editRows);
    drawRows(expected, 552, 192, textRows("Ready!  "));
    const DisplayMemory view = result.dumped("view.bin");
    takeCrosshairArea(expected, view, 635, 100);
    EXPECT_TRUE(sameScreen(view, expected));

    EXPECT_TRUE(sameScreen(run.screen, editPicture()));
    EXPECT_EQ(timesIn(run.toneLog, clickLine), whiteCells);
    const auto lastClick = run.toneLog.rfind(clickLine);
    ASSERT_NE(lastClick, std::string::npos) << run.toneLog;
    EXPECT_EQ(run.toneLog.substr(lastClick + clickLine.size()), editorCue);
}

// In process, to see the screen while the view is drawn: the clicks sound under "Working!", the
// cue once "Ready!  " and the frame are shown.
TEST_F(PixelEditor, ClicksWhileWorkingAndTheCueWhenReady)
{
    PauseRecordingHost& host = freshToolHost();
    prepareToolRun(editPicture(), editLeft, editTop);
    host.mouseSamples = {{editLeft + 10, editTop + 10, 1}, {editLeft + 10, editTop + 10, 0}, {600, 100, 2}};
    runPixelEditor();
    const int whiteCells = countWhite(editPicture(), editLeft + 1, editTop, editLeft + 10, editTop + 9);
    ASSERT_EQ(host.queuedTones.size(), static_cast<std::size_t>(whiteCells + 16));
    for (int k = 0; k < whiteCells; ++k) {
        EXPECT_EQ(host.queuedTones[k].frequencyHz, 500);
        EXPECT_EQ(host.queuedTones[k].durationTicks, 1);
    }
    EXPECT_TRUE(regionIs(host.screensAtTones.front(), 552, 192, textRows("Working!")));
    EXPECT_TRUE(regionIs(host.screensAtTones[whiteCells - 1], 552, 192, textRows("Working!")));
    const DisplayMemory& ready = host.screensAtTones[whiteCells];
    EXPECT_TRUE(regionIs(ready, 552, 192, textRows("Ready!  ")));
    EXPECT_EQ(countWhite(ready, 620, 0, 620, 190), 191);
    EXPECT_TRUE(sameScreen(displayMemory(), editPicture()));
}

struct PixelChange {
    int x;
    int y;
    int colour;
};

struct GestureCase {
    const char* name;
    std::string gestures;
    std::vector<PixelChange> changes;  // the picture pixels whose colour the gestures change
};

class EditingGestures : public ::testing::TestWithParam<GestureCase> {};

// Cell (i, j) is centred on (62 i + 31, 19 j + 10) and stands for picture pixel (101 + i, 50 + j).
TEST_P(EditingGestures, ChangeTheCellsAndTheCopyAndReachThePicture)
{
    const GestureCase& c = GetParam();
    ToolRun result;
    runTool(result, editPicture(),
            chooseTool(pixelEditor) + selectEditBlock + c.gestures + parkCursor + "dump edited.bin\n" + leaveEditor);
    const ZelRun& run = result.run;
    DisplayMemory expected = editPicture();
    const DisplayMemory edited = result.dumped("edited.bin");
    for (const PixelChange& change : c.changes) {
        setPixelOf(expected, change.x, change.y, change.colour);
        const int i = change.x - editLeft - 1;
        const int j = change.y - editTop;
        EXPECT_EQ(pixelOf(edited, 62 * i + 31, 19 * j + 10), change.colour) << "cell " << i << ", " << j;
        EXPECT_EQ(pixelOf(edited, 629 + change.x - editLeft, change.y - editTop), change.colour)
            << "copy of " << change.x << ", " << change.y;
    }
    EXPECT_TRUE(sameScreen(run.screen, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, EditingGestures,
    ::testing::Values(GestureCase{"PressOnWhiteThenDragBlackensEveryCellPassed",
                                  moveTo(31, 10) + "down left\n" + moveTo(93, 10) + moveTo(217, 10) + moveTo(217, 29) +
                                      "up\n",
                                  {{101, 50, 0}, {104, 50, 0}}},
                      GestureCase{"PressOnBlackThenDragWhitensEveryCellPassed",
                                  moveTo(93, 29) + "down left\n" + moveTo(31, 29) + moveTo(155, 48) + "up\n",
                                  {{102, 51, 1}, {103, 52, 1}}},
                      GestureCase{"EachPressInvertsAgain",
                                  moveTo(93, 29) + "down left\nup\ndown left\nup\ndown left\nup\n",
                                  {{102, 51, 1}}},
                      GestureCase{"ClickRightOfTheFrameEditsTheLastColumn", clickAt(625, 10), {{110, 50, 0}}},
                      GestureCase{"ClickBelowTheFrameEditsTheLastRow", clickAt(31, 195), {{101, 59, 1}}},
                      GestureCase{"ClickAtTheTopLeftEditsTheFirstCell", clickAt(0, 1), {{101, 50, 0}}},
                      // A drag down the left edge and along the bottom reaches the first column and the last
                      // row of cells, never the block's own left column or bottom row.
                      GestureCase{"DragAlongTheLeftAndBottomEdges",
                                  moveTo(0, 1) + "down left\n" + moveTo(0, 50) + moveTo(0, 100) + moveTo(0, 150) +
                                      moveTo(0, 199) + moveTo(300, 199) + moveTo(639, 199) + "up\n",
                                  {{101, 50, 0}, {105, 59, 0}, {110, 59, 0}}}),
    CaseName{});

struct WidthCase {
    const char* name;
    int spanX;
    bool edited;
};

// Every other pixel of row 25 white from x = 100 to 100 + spanX, inside the selection
// (100, 20)-(100 + spanX, 30).
DisplayMemory stripedRow(int spanX)
{
    DisplayMemory picture{};
    paintRect(picture, 100, 25, 100 + spanX, 25, [](int x, int) { return x % 2 == 0; });
    return picture;
}

class EditWidth : public FreshProgramWithParam<WidthCase> {};

TEST_P(EditWidth, BlocksWiderThan321PixelsAreRefused)
{
    const WidthCase& c = GetParam();
    const DisplayMemory picture = stripedRow(c.spanX);
    ToolRun result;
    runTool(result, picture,
            chooseTool(pixelEditor) + dragThrough({{100, 20}, {100 + c.spanX, 30}}) + parkCursor + "dump view.bin\n" +
                leaveEditor);
    const ZelRun& run = result.run;
    EXPECT_EQ(run.toneLog.find(editorCue) != std::string::npos, c.edited) << run.toneLog;
    const int frameRight = 630 - c.spanX;
    EXPECT_EQ(countWhite(result.dumped("view.bin"), frameRight, 0, frameRight, 190) == 191, c.edited);
    EXPECT_TRUE(sameScreen(run.screen, picture));
}

// In process, to see the screen during the refusal's pause.
TEST_P(EditWidth, RefusalShowsItsMessageDuringThePauseOnly)
{
    const WidthCase& c = GetParam();
    PauseRecordingHost& host = freshToolHost();
    const DisplayMemory picture = stripedRow(c.spanX);
    prepareToolRun(picture, 100, 20);
    host.mouseSamples = {{100 + c.spanX, 30, 1}, {100 + c.spanX, 30, 0}, {600, 100, 2}};
    runPixelEditor();
    EXPECT_TRUE(sameScreen(displayMemory(), picture));
    if (c.edited) {
        EXPECT_TRUE(host.screensAtPauses.empty());
        EXPECT_EQ(app.buttons, 2);
    } else {
        ASSERT_EQ(host.screensAtPauses.size(), 1u);
        EXPECT_EQ(host.pausedSteps, 500);
        EXPECT_EQ(host.pauseKinds, std::vector<PauseKind>{PauseKind::RefusalShown});
        EXPECT_TRUE(regionIs(host.screensAtPauses[0], 232, 88, textRows("EDIT BOX TO BIG!")));
        EXPECT_EQ(app.buttons, 0);
    }
}

// zoomX = 310 / 320 for the widest block edited: cells narrower than a pixel.
INSTANTIATE_TEST_SUITE_P(Limit, EditWidth,
                         ::testing::Values(WidthCase{"Span320IsEdited", 320, true},
                                           WidthCase{"Span321IsRefused", 321, false}),
                         CaseName{});

struct EmptyCase {
    const char* name;
    int x2;
    int y2;
};

class EmptySelection : public ::testing::TestWithParam<EmptyCase> {};

// Without a second column or row there is nothing to edit: the editor draws no view and the
// picture stays as it was.
TEST_P(EmptySelection, IsRefusedWithoutAView)
{
    ToolRun result;
    runTool(result, editPicture(),
            chooseTool(pixelEditor) + dragThrough({{editLeft, editTop}, {GetParam().x2, GetParam().y2}}) + parkCursor);
    const ZelRun& run = result.run;
    EXPECT_TRUE(sameScreen(run.screen, editPicture()));
    EXPECT_EQ(run.toneLog.find("tone 500 "), std::string::npos) << run.toneLog;
    EXPECT_EQ(run.toneLog.find(editorCue), std::string::npos) << run.toneLog;
}

INSTANTIATE_TEST_SUITE_P(ZeroSpans, EmptySelection,
                         ::testing::Values(EmptyCase{"ClickWithoutDrag", editLeft, editTop},
                                           EmptyCase{"OneRowHigh", editLeft + 10, editTop},
                                           EmptyCase{"OneColumnWide", editLeft, editTop + 10}),
                         CaseName{});

// A block at least 193 pixels tall has its 1:1 copy reaching into the status word's cells, so the
// word is not printed there: the copy, the view and the written-back block keep the picture.
TEST_F(PixelEditor, TallBlockKeepsTheStatusWordOutOfItsCopy)
{
    DisplayMemory picture{};
    paintRect(picture, 600, 1, 639, 199, [](int x, int y) { return (x + y) % 3 == 0; });
    ToolRun result;
    runTool(result, picture,
            chooseTool(pixelEditor) + dragThrough({{600, 1}, {639, 199}}) + moveTo(300, 195) + "dump view.bin\n" +
                leaveEditor);
    const ZelRun& run = result.run;
    const DisplayMemory view = result.dumped("view.bin");
    EXPECT_EQ(regionRows(view, 600, 0, 40, 199), regionRows(picture, 600, 1, 40, 199));
    EXPECT_EQ(timesIn(run.toneLog, clickLine), countWhite(picture, 601, 1, 639, 198));
    EXPECT_TRUE(sameScreen(run.screen, picture));
}

}  // namespace
