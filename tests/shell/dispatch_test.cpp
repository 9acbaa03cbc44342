#include <gtest/gtest.h>

#include "services/raster_screen.h"
#include "shell/dispatch.h"
#include "shell/title.h"
#include "state/app_state.h"
#include "state/crosshair.h"
#include "tests/support/picture.h"
#include "tests/support/screen_reference.h"
#include "tests/support/shell_fixture.h"

namespace {

class DispatchTest : public ShellTest {};

TEST_F(DispatchTest, SnapshotIsTheBarePictureTakenBeforeTheTool)
{
    displayMemory() = patternedScreen(11);
    const DisplayMemory picture = displayMemory();
    app.tool = 21;
    dispatchTool();
    EXPECT_EQ(countWhite(displayMemory(), 0, 0, screenWidth - 1, screenHeight - 1), 0) << "tool 21 wipes";

    app.cursorX = 200;
    app.cursorY = 60;
    drawCrosshair();
    undoLastAction();
    EXPECT_TRUE(crosshairShown());
    removeCrosshair();
    EXPECT_TRUE(sameScreen(displayMemory(), picture));
}

TEST_F(DispatchTest, UndoFlashesItsMessageWhileItsCueStartsThenShowsTheSnapshotWithTheCrosshair)
{
    displayMemory() = patternedScreen(12);
    const DisplayMemory snapshot = displayMemory();
    app.tool = 21;
    dispatchTool();
    fillBox(0, 0, screenWidth - 1, screenHeight - 1, 1);
    app.cursorX = 500;
    app.cursorY = 150;
    drawCrosshair();

    DisplayMemory whileCueStarts{};
    bool captured = false;
    host.onTone = [&] {
        if (!captured) whileCueStarts = displayMemory();
        captured = true;
    };
    undoLastAction();
    ASSERT_TRUE(captured);

    DisplayMemory message{};
    printExpected(message, 12, 30, " UNDO Last Graphic ");
    EXPECT_TRUE(regionIs(whileCueStarts, 232, 88, regionRows(message, 232, 88, 19 * 8, 8)));
    EXPECT_EQ(pixelOf(whileCueStarts, 231, 88), 1) << "the cells left of the message stay";

    EXPECT_TRUE(crosshairShown());
    EXPECT_EQ(app.cursorSaveX, 490);
    EXPECT_EQ(app.cursorSaveY, 145);
    EXPECT_EQ(pixelOf(displayMemory(), 500, 150), 1);
    removeCrosshair();
    EXPECT_TRUE(sameScreen(displayMemory(), snapshot));
}

TEST_F(DispatchTest, WipeTurnsTheScreenWhiteThenBlackPausingAfterEach)
{
    displayMemory() = patternedScreen(15);
    std::vector<int> whiteAtPauses;
    host.onPause = [&] {
        whiteAtPauses.push_back(countWhite(displayMemory(), 0, 0, screenWidth - 1, screenHeight - 1));
    };
    wipeScreen();
    EXPECT_EQ(whiteAtPauses, (std::vector<int>{screenWidth * screenHeight, 0}));
    EXPECT_EQ(host.pausedSteps, 1000);
    EXPECT_EQ(host.pauseKinds, (std::vector<PauseKind>{PauseKind::WipeSweep, PauseKind::WipeSweep}));
    EXPECT_EQ(displayMemory(), DisplayMemory{}) << "the unshown tails stay as they were: zero";
}

TEST_F(DispatchTest, UndoTwiceGivesTheSamePicture)
{
    displayMemory() = patternedScreen(13);
    app.tool = 21;
    dispatchTool();
    drawCrosshair();
    undoLastAction();
    const DisplayMemory once = displayMemory();
    undoLastAction();
    EXPECT_TRUE(sameScreen(displayMemory(), once));
}

}  // namespace
