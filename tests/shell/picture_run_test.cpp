// End-to-end runs on a real picture: boxes drawn with the box tools, then the shell's undo, wipe
// and recovery screen acting on it.
#include <gtest/gtest.h>

#include "tests/support/cues.h"
#include "tests/support/picture.h"
#include "tests/support/screen_reference.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

// A drag with the left button from (x1, y1) to (x2, y2) with the current tool.
std::string dragFrom(int x1, int y1, int x2, int y2)
{
    return "move " + std::to_string(x1) + " " + std::to_string(y1) + "\ndown left\nmove " + std::to_string(x2) + " " +
           std::to_string(y2) + "\nup\n";
}

const std::string firstBox = dragFrom(100, 50, 200, 80);
const std::string secondBox = dragFrom(300, 120, 400, 150);

class PictureRun : public ::testing::Test {
protected:
    std::string dumpTo(const std::string& name) const { return "dump " + folder.file(name) + "\n"; }

    DisplayMemory dumped(const std::string& name) const { return dumpedScreen(folder.file(name)); }

    ZelRun run(const std::string& script, const std::vector<std::string>& arguments = {}) const
    {
        return runZel(dismissTitle + script, arguments, &folder);
    }

    TempFolder folder;
};

TEST_F(PictureRun, ThePictureIsUntouchedAfterTheCrosshairCrossedIt)
{
    const ZelRun still = run(firstBox);
    std::string wander;
    for (int x = 90; x <= 210; x += 3) wander += "move " + std::to_string(x) + " " + std::to_string(50 + x % 7) + "\n";
    for (int y = 40; y <= 90; y += 2)
        wander += "move 200 " + std::to_string(y) + "\nmove 101 " + std::to_string(y) + "\n";
    const ZelRun wandered = run(firstBox + wander + "move 600 190\n");
    ASSERT_EQ(wandered.exitStatus, 0) << wandered.output;
    EXPECT_EQ(countWhite(still.screen, 0, 0, 639, 199), 2 * 101 + 2 * 29) << "the box is drawn";
    EXPECT_TRUE(sameScreen(wandered.screen, still.screen));
}

TEST_F(PictureRun, TheClearCommandThenUndoBringsThePictureBack)
{
    const ZelRun result = run(firstBox + dumpTo("drawn.bin") + "key C\nhold 1\n" + dumpTo("cleared.bin") +
                              "key U\nhold 1\n" + dumpTo("undone.bin"));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(sameScreen(dumped("cleared.bin"), screenWithCrosshair(200, 80)));
    EXPECT_TRUE(sameScreen(dumped("undone.bin"), dumped("drawn.bin")));
    EXPECT_EQ(result.toneLog, toneLogOf({wipeCue, wipeCue, undoCue}));
}

TEST_F(PictureRun, UndoTwiceGivesThePictureBeforeTheLatestToolBothTimes)
{
    const ZelRun result = run(firstBox + dumpTo("first.bin") + secondBox + "move 200 80\nkey U\nhold 1\n" +
                              dumpTo("once.bin") + "key u\nhold 1\n" + dumpTo("twice.bin"));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.toneLog, toneLogOf({wipeCue, undoCue, undoCue}));
    EXPECT_TRUE(sameScreen(dumped("once.bin"), dumped("first.bin")));
    EXPECT_TRUE(sameScreen(dumped("twice.bin"), dumped("first.bin")));
}

TEST_F(PictureRun, AFailureInsideAToolDiscardsItsDrawingAndKeepsThePictureBeforeIt)
{
    const ZelRun result = run(firstBox + dumpTo("before.bin") + chooseTool(2) + dragFrom(150, 60, 420, 160) +
                                  dumpTo("error.bin") + "key Space\n" + "move 200 80\n" + dumpTo("resumed.bin"),
                              {"--test-fail-tool", "2:61"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    DisplayMemory errorRow{};
    printExpected(errorRow, 1, 1, "ERROR 61 ");
    EXPECT_TRUE(regionIs(dumped("error.bin"), 0, 0, regionRows(errorRow, 0, 0, 9 * 8, 8)));
    EXPECT_TRUE(sameScreen(dumped("resumed.bin"), dumped("before.bin")));
}

TEST_F(PictureRun, LoadingAMissingFileShowsError53AndCarriesOnWithTheSameTool)
{
    const std::string load = clickAt(500, 100) + "type NOSUCH.PIC\nkey Enter\n";
    const ZelRun result =
        run(firstBox + dumpTo("before.bin") + chooseTool(19) + "move 200 80\n" + load + dumpTo("error.bin") +
            "key Esc\nmove 200 80\n" + dumpTo("resumed.bin") + load + dumpTo("again.bin") + "key Esc\n");
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    DisplayMemory errorRow{};
    printExpected(errorRow, 1, 1, "ERROR 53 ");
    EXPECT_TRUE(regionIs(dumped("error.bin"), 0, 0, regionRows(errorRow, 0, 0, 9 * 8, 8)));
    EXPECT_TRUE(sameScreen(dumped("resumed.bin"), dumped("before.bin")));
    EXPECT_TRUE(regionIs(dumped("again.bin"), 0, 0, regionRows(errorRow, 0, 0, 9 * 8, 8))) << "tool 19 again";
}

}  // namespace
