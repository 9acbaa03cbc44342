#include <gtest/gtest.h>

#include "base/error.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/tools/gestures.h"
#include "tests/tools/tool_on_fake_host.h"
#include "tests/tools/tool_run.h"
#include "tools/blocks.h"

namespace {

constexpr int cutBlit = 7;
constexpr int copyBlit = 8;

const std::string stampHere = "down left\nup\n";
const std::string endCarrying = "down right\nup\n";

// A 6 x 5 block (spanX 5, spanY 4) that shows any shift or flip.
const std::vector<std::string> blockRows = {
    "##.#.#", "#....#", "#.##..", "....##", "#.#..#",
};
const std::vector<std::string> blackBlock(5, "......");
constexpr int blockLeft = 20;
constexpr int blockTop = 20;
const std::string selectBlockRows = dragThrough({{blockLeft, blockTop}, {blockLeft + 5, blockTop + 4}});

DisplayMemory pictureWithBlock()
{
    DisplayMemory picture{};
    drawRows(picture, blockLeft, blockTop, blockRows);
    return picture;
}

TEST(CutBlit, ClickWithoutDragPicksUpOnePixelClearsItAndCarriesIt)
{
    DisplayMemory picture{};
    drawRows(picture, 99, 49,
             {
                 "###",
                 "###",
                 "###",
             });
    ToolRun result;
    runTool(result, picture, chooseTool(cutBlit) + clickAt(100, 50) + moveTo(200, 100) + stampHere + endCarrying);
    const ZelRun& run = result.run;
    EXPECT_TRUE(regionIs(run.screen, 99, 49,
                         {
                             "###",
                             "#.#",
                             "###",
                         }));
    EXPECT_TRUE(regionIs(run.screen, 199, 99,
                         {
                             "...",
                             ".#.",
                             "...",
                         }));
    EXPECT_EQ(countWhite(run.screen, 0, 0, 639, 199), 9);
}

struct ToolCase {
    const char* name;
    int tool;
    std::vector<std::string> sourceAfter;
};

class BlockTools : public ::testing::TestWithParam<ToolCase> {};

// With spanX 5 the centre x = 100 puts the left edge at 97.5, drawn at 98; spanY 4 puts the top
// at 98 for y = 100.
TEST_P(BlockTools, StampSitsAtTheCentreLessHalfTheSpansRoundedToEven)
{
    ToolRun result;
    runTool(result, pictureWithBlock(),
            chooseTool(GetParam().tool) + selectBlockRows + moveTo(100, 100) + stampHere + endCarrying);
    const ZelRun& run = result.run;
    EXPECT_TRUE(regionIs(run.screen, 97, 97,
                         {
                             "........",
                             ".##.#.#.",
                             ".#....#.",
                             ".#.##...",
                             ".....##.",
                             ".#.#..#.",
                             "........",
                         }));
    EXPECT_TRUE(regionIs(run.screen, blockLeft, blockTop, GetParam().sourceAfter));
}

TEST_P(BlockTools, RightButtonAtOnceEndsWithoutStamping)
{
    ToolRun result;
    runTool(result, pictureWithBlock(), chooseTool(GetParam().tool) + selectBlockRows + endCarrying);
    const ZelRun& run = result.run;
    DisplayMemory expected{};
    drawRows(expected, blockLeft, blockTop, GetParam().sourceAfter);
    EXPECT_TRUE(sameScreen(run.screen, expected));
}

INSTANTIATE_TEST_SUITE_P(CutAndCopy, BlockTools,
                         ::testing::Values(ToolCase{"CutClearsTheSource", cutBlit, blackBlock},
                                           ToolCase{"CopyLeavesTheSource", copyBlit, blockRows}),
                         CaseName{});

struct OverlayCase {
    const char* name;
    int tool;
    std::vector<std::string> stamped;
};

class StampOverPicture : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(StampOverPicture, CutReplacesThePictureAndCopyAddsOnlyItsWhitePixels)
{
    DisplayMemory picture = pictureWithBlock();
    drawRows(picture, 100, 100,
             {
                 "#####.",
                 "#.#.#.",
                 "######",
                 "......",
                 "##..##",
             });
    ToolRun result;
    // x = 103 puts the left edge at 100.5, drawn at 100.
    runTool(result, picture,
            chooseTool(GetParam().tool) + selectBlockRows + moveTo(103, 102) + stampHere + endCarrying);
    const ZelRun& run = result.run;
    EXPECT_TRUE(regionIs(run.screen, 100, 100, GetParam().stamped));
}

INSTANTIATE_TEST_SUITE_P(CutAndCopy, StampOverPicture,
                         ::testing::Values(OverlayCase{"Cut", cutBlit, blockRows}, OverlayCase{"Copy",
                                                                                               copyBlit,
                                                                                               {
                                                                                                   "######",
                                                                                                   "#.#.##",
                                                                                                   "######",
                                                                                                   "....##",
                                                                                                   "###.##",
                                                                                               }}),
                         CaseName{});

struct ClampCase {
    const char* name;
    int spanX;
    int spanY;
    int mouseX;
    int mouseY;
    int left;  // where the stamp's top-left lands
    int top;
};

class CentreClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(CentreClamp, KeepsTheBlockAndItsBackdropOnTheScreen)
{
    const ClampCase& c = GetParam();
    DisplayMemory picture{};
    fillRect(picture, 200, 60, 200 + c.spanX, 60 + c.spanY, 1);
    ToolRun result;
    runTool(result, picture,
            chooseTool(cutBlit) + dragThrough({{200, 60}, {200 + c.spanX, 60 + c.spanY}}) + moveTo(c.mouseX, c.mouseY) +
                stampHere + endCarrying);
    const ZelRun& run = result.run;
    const int area = (c.spanX + 1) * (c.spanY + 1);
    EXPECT_EQ(countWhite(run.screen, c.left, c.top, c.left + c.spanX, c.top + c.spanY), area);
    EXPECT_EQ(countWhite(run.screen, 0, 0, 639, 199), area);
}

// At the left and top the centre becomes span / 2 + 1, a half rounding to even (2.5 gives 2,
// 3.5 gives 4); at the right and bottom it becomes 637 - span / 2 and 197 - span / 2.
INSTANTIATE_TEST_SUITE_P(Edges, CentreClamp,
                         ::testing::Values(ClampCase{"LeftWithOddSpan", 3, 3, 0, 100, 0, 98},
                                           ClampCase{"TopWithOddSpan", 3, 3, 300, 1, 298, 0},
                                           ClampCase{"TopLeftWithSpanFive", 5, 5, 0, 1, 2, 2},
                                           ClampCase{"RightWithOddSpan", 5, 5, 639, 100, 632, 98},
                                           ClampCase{"RightWithEvenSpan", 4, 4, 639, 100, 633, 98},
                                           ClampCase{"BottomWithOddSpan", 5, 5, 300, 199, 298, 192},
                                           ClampCase{"BottomWithEvenSpan", 4, 4, 300, 199, 298, 193}),
                         CaseName{});

class StampButtons : public ::testing::TestWithParam<const char*> {};

TEST_P(StampButtons, EveryButtonButTheRightAloneStamps)
{
    ToolRun result;
    const std::string press = std::string("down ") + GetParam() + "\nup\n";
    runTool(result, pictureWithBlock(), chooseTool(cutBlit) + selectBlockRows + moveTo(100, 100) + press + endCarrying);
    const ZelRun& run = result.run;
    EXPECT_TRUE(regionIs(run.screen, 98, 98, blockRows));
}

INSTANTIATE_TEST_SUITE_P(Combinations, StampButtons, ::testing::Values("left", "left+right", "middle", "right+middle"),
                         CaseName{});

TEST(CutBlit, HoldingTheLeftButtonWhileMovingStampsAtEveryPoll)
{
    ToolRun result;
    runTool(result, pictureWithBlock(),
            chooseTool(cutBlit) + selectBlockRows + moveTo(100, 100) + "down left\n" + moveTo(150, 100) +
                moveTo(200, 120) + "up\n" + endCarrying);
    const ZelRun& run = result.run;
    EXPECT_TRUE(regionIs(run.screen, 98, 98, blockRows));
    EXPECT_TRUE(regionIs(run.screen, 148, 98, blockRows));
    EXPECT_TRUE(regionIs(run.screen, 198, 118, blockRows));
    EXPECT_EQ(countWhite(run.screen, 0, 0, 639, 199), 3 * countWhite(pictureWithBlock(), 0, 0, 639, 199));
}

struct OversizeCase {
    const char* name;
    int x1, y1, x2, y2;
    bool fails;
};

class OversizeBlock : public ::testing::TestWithParam<OversizeCase> {};

// The backdrop is one pixel wider and taller than the block, so a block 638 pixels wide or 198
// tall cannot be carried: its first movement puts the backdrop back past the screen's edge.
TEST_P(OversizeBlock, FailsAtTheFirstMovementOnlyWhenItsBackdropLeavesTheScreen)
{
    const OversizeCase& c = GetParam();
    DisplayMemory picture{};
    fillRect(picture, 0, 51, 639, 51, 1);
    fillRect(picture, 301, 0, 301, 199, 1);
    ToolRun result;
    runTool(result, picture,
            chooseTool(cutBlit) + dragThrough({{c.x1, c.y1}, {c.x2, c.y2}}) + moveTo(300, 100) +
                "dump moved.bin\nkey Space\n" + endCarrying);
    const ZelRun& run = result.run;
    const DisplayMemory moved = result.dumped("moved.bin");
    if (c.fails) {
        EXPECT_TRUE(regionIs(moved, 0, 0, textRows("ERROR 5 ")));
        EXPECT_TRUE(sameScreen(run.screen, picture));
    } else {
        EXPECT_FALSE(regionIs(moved, 0, 0, textRows("ERROR")));
        EXPECT_EQ(countWhite(run.screen, c.x1, c.y1, c.x2, c.y2), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, OversizeBlock,
                         ::testing::Values(OversizeCase{"FullWidth", 0, 50, 639, 52, true},
                                           OversizeCase{"Width638", 1, 50, 638, 52, true},
                                           OversizeCase{"Width637", 1, 50, 637, 52, false},
                                           OversizeCase{"Height198", 300, 1, 302, 198, true},
                                           OversizeCase{"Height197", 300, 1, 302, 197, false}),
                         CaseName{});

struct MemoryCase {
    const char* name;
    int tool;
    bool fails;
};

class ImageMemoryForTwoBlockBuffers : public ::testing::TestWithParam<MemoryCase> {};

// At start the six buffers take 33,218 bytes; 33,004 more hold two enlarged block buffers but
// not the copy blit's third.
TEST_P(ImageMemoryForTwoBlockBuffers, LetsTheCutRunAndStopsTheCopyWithError7)
{
    const MemoryCase& c = GetParam();
    ToolRun result;
    runTool(result, pictureWithBlock(),
            chooseTool(c.tool) + selectBlockRows + "dump picked.bin\nkey Space\n" + endCarrying,
            {"--image-memory", std::to_string(33218 + 33004)});
    const ZelRun& run = result.run;
    EXPECT_EQ(static_cast<bool>(regionIs(result.dumped("picked.bin"), 0, 0, textRows("ERROR 7 "))), c.fails);
    DisplayMemory expected{};
    if (c.fails) expected = pictureWithBlock();
    EXPECT_TRUE(sameScreen(run.screen, expected));
}

INSTANTIATE_TEST_SUITE_P(CutAndCopy, ImageMemoryForTwoBlockBuffers,
                         ::testing::Values(MemoryCase{"Cut", cutBlit, false}, MemoryCase{"Copy", copyBlit, true}),
                         CaseName{});

struct LifecycleCase {
    const char* name;
    void (*run)();
    int pauseSteps;
    bool overlayUsed;
};

class BlockBuffers : public FreshProgramWithParam<LifecycleCase> {};

TEST_P(BlockBuffers, AreReleasedAtTheEndAfterOnePause)
{
    const LifecycleCase& c = GetParam();
    PauseRecordingHost& host = freshToolHost();
    prepareToolRun(pictureWithBlock(), blockLeft, blockTop);
    host.mouseSamples = {{blockLeft + 5, blockTop + 4, 0}, {blockLeft + 5, blockTop + 4, 2}};
    c.run();
    EXPECT_EQ(host.pausedSteps, c.pauseSteps);
    EXPECT_EQ(host.pauseKinds, std::vector<PauseKind>{PauseKind::BlockStamped});
    EXPECT_EQ(host.screensAtPauses.size(), 1u);
    EXPECT_FALSE(app.blockImage.hasStorage());
    EXPECT_FALSE(app.blockBackdrop.hasStorage());
    EXPECT_EQ(app.blockOverlay.hasStorage(), !c.overlayUsed);
    EXPECT_EQ(app.buttons, 0);
    EXPECT_EQ(app.cursorX, blockLeft + 5);
    EXPECT_EQ(app.cursorY, blockTop + 4);
}

INSTANTIATE_TEST_SUITE_P(CutAndCopy, BlockBuffers,
                         ::testing::Values(LifecycleCase{"Cut", runCutBlit, 1000, false},
                                           LifecycleCase{"Copy", runCopyBlit, 500, true}),
                         CaseName{});

struct ShortMemoryCase {
    const char* name;
    void (*run)();
    int error;  // 0: the tool runs to its end
};

class ShortMemory : public FreshProgramWithParam<ShortMemoryCase> {};

// The cut blit enlarges two buffers and the copy blit three; with room for two only, the copy
// fails with error 7 before it touches the screen, the two enlarged buffers keeping their storage.
TEST_P(ShortMemory, CopyNeedsRoomForAThirdBlockBuffer)
{
    PauseRecordingHost& host = freshToolHost();
    prepareToolRun(pictureWithBlock(), blockLeft, blockTop);
    setImageMemoryBudget(imageMemoryInUse() + 2 * 2 * fullScreenWords);
    host.mouseSamples = {{blockLeft + 5, blockTop + 4, 0}, {blockLeft + 5, blockTop + 4, 2}};
    int error = 0;
    try {
        GetParam().run();
    } catch (const ZelError& failure) {
        error = failure.number();
    }
    EXPECT_EQ(error, GetParam().error);
    if (error != 0) {
        EXPECT_TRUE(sameScreen(displayMemory(), pictureWithBlock()));
        EXPECT_EQ(app.blockImage.capacityWords(), fullScreenWords);
        EXPECT_EQ(app.blockBackdrop.capacityWords(), fullScreenWords);
        EXPECT_FALSE(app.blockOverlay.hasStorage());
    }
}

INSTANTIATE_TEST_SUITE_P(CutAndCopy, ShortMemory,
                         ::testing::Values(ShortMemoryCase{"CutFits", runCutBlit, 0},
                                           ShortMemoryCase{"CopyFails", runCopyBlit, 7}),
                         CaseName{});

}  // namespace
