#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>

#include "services/raster_screen.h"
#include "shell/title.h"
#include "tests/support/cues.h"
#include "tests/support/picture.h"
#include "tests/support/screen_reference.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

DisplayMemory dumped(const TempFolder& folder, const std::string& name) { return dumpedScreen(folder.file(name)); }

std::string dumpTo(const TempFolder& folder, const std::string& name) { return "dump " + folder.file(name) + "\n"; }

TEST(ProgramRun, StartsOnABlackScreenWithTheCrosshairAtTheCentre)
{
    TempFolder folder;
    const ZelRun run = runZel(dismissTitle + dumpTo(folder, "start.bin"), {}, &folder);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(sameScreen(dumped(folder, "start.bin"), screenWithCrosshair(320, 100)));
    ASSERT_TRUE(run.screenDumped);
    EXPECT_TRUE(sameScreen(run.screen, DisplayMemory{})) << "the final dump leaves the crosshair out";
    EXPECT_EQ(run.toneLog, toneLogOf({wipeCue}));
}

TEST(ProgramRun, CrosshairFollowsTheMouseToTheLimitsOfTheScreen)
{
    struct Case {
        std::string moves;
        int x, y;
    };
    const Case cases[] = {{"move 0 0\n", 0, 1},
                          {"move -40 -3\n", 0, 1},
                          {"move 639 199\n", 639, 199},
                          {"move 900 500\n", 639, 199},
                          {"move 10 10\nmove 320 100\n", 320, 100}};
    for (const Case& c : cases) {
        TempFolder folder;
        const ZelRun run = runZel(dismissTitle + c.moves + dumpTo(folder, "at.bin"), {}, &folder);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(sameScreen(dumped(folder, "at.bin"), screenWithCrosshair(c.x, c.y))) << c.moves;
    }
}

TEST(ProgramRun, EscQuitsWithTheQuitCueThreeTimesAndTheWipe)
{
    const ZelRun run = runZel(dismissTitle + "move 10 10\nkey Esc\nmove 20 20\n");
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.toneLog, toneLogOf({wipeCue, quitCue, quitCue, quitCue, wipeCue}));
    EXPECT_TRUE(sameScreen(run.screen, DisplayMemory{}));
}

TEST(ProgramRun, RefusesBadOptionsAndScriptsBeforeTheScreenIsTouched)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "zel: unknown option --bogus"},
        {{"--headless"}, "zel: option --headless: needs --script FILE"},
        {{"--headless", "--script", "missing.txt"}, "missing.txt"},
        {{"--headless", "--script", "s.txt", "--test-fail-tool", "0:1"}, "--test-fail-tool: 0 is outside 1 .. 21"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        writeFileBytes(folder.file("s.txt"), dismissTitle);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--dump-screen", "dump.bin", "--tone-log", "tones.txt"});
        const ZelRun run = runZelWith(arguments, &folder);
        EXPECT_EQ(run.exitStatus, 2) << c.arguments[0];
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(std::filesystem::exists(folder.file("dump.bin")));
    }
}

TEST(ProgramRun, AMenuHeldOpenWhileOnlyKeysRemainStallsWithStatusThree)
{
    const ZelRun run = runZel(dismissTitle + "move 400 50\ndown right\nkey x\n");
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_NE(run.output.find("script.txt:4: the run stalls here"), std::string::npos) << run.output;
}

TEST(ProgramRun, HelpAndVersionAnswerWithoutRunning)
{
    const ZelRun help = runZelWith({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.output.rfind("usage: zel [options] [PICTURE...]\n", 0), 0u) << help.output;
    const ZelRun version = runZelWith({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.output, "zel 1.0\n");
}

// The title panel: five rows of text inside a frame, 181 x 51 pixels.
DisplayMemory titlePanel()
{
    DisplayMemory panel{};
    for (std::size_t i = 0; i < titleRows.size(); ++i) {
        printExpected(panel, titleFirstRow + static_cast<int>(i), titleColumn, titleRows[i]);
    }
    for (int x = 1; x <= 179; ++x) {
        setPixelOf(panel, x, 1, 1);
        setPixelOf(panel, x, 49, 1);
    }
    for (int y = 1; y <= 49; ++y) {
        setPixelOf(panel, 1, y, 1);
        setPixelOf(panel, 179, y, 1);
    }
    return panel;
}

// 100 negatives of the panel at the positions of the first 200 random values, then the prompt.
DisplayMemory expectedTitleScreen()
{
    const DisplayMemory panel = titlePanel();
    DisplayMemory screen{};
    restartRandomSequence();
    for (int copy = 0; copy < 100; ++copy) {
        const float u = randomUnit();
        const float v = randomUnit();
        const int left = static_cast<int>(std::nearbyint(u * 459.0f));
        const int top = static_cast<int>(std::nearbyint(v * 140.0f));
        for (int y = 0; y <= 50; ++y) {
            for (int x = 0; x <= 180; ++x) setPixelOf(screen, left + x, top + y, 1 - pixelOf(panel, x, y));
        }
    }
    printExpected(screen, titlePromptRow, titlePromptColumn, titlePrompt);
    return screen;
}

TEST(ProgramRun, TitleScattersTheSameNegativesAtEveryStart)
{
    const DisplayMemory expected = expectedTitleScreen();
    for (int start = 1; start <= 2; ++start) {
        TempFolder folder;
        const ZelRun run = runZel(dumpTo(folder, "title.bin") + dismissTitle, {}, &folder);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(sameScreen(dumped(folder, "title.bin"), expected)) << "start " << start;
    }
}

TEST(ProgramRun, AnyKeyDismissesTheTitleEscIncluded)
{
    for (const std::string key : {"key Esc\n", "key a\n", "key F1\n", "key Enter\n", "key CtrlHome\n", "type U\n"}) {
        TempFolder folder;
        const ZelRun run = runZel(key + dumpTo(folder, "after.bin") + "move 300 90\n", {}, &folder);
        EXPECT_EQ(run.exitStatus, 0) << key << run.output;
        EXPECT_TRUE(sameScreen(dumped(folder, "after.bin"), screenWithCrosshair(320, 100))) << key;
        EXPECT_EQ(run.toneLog, toneLogOf({wipeCue})) << key;
    }
}

TEST(ProgramRun, UndoBeforeAnyToolBringsBackTheBlankScreen)
{
    TempFolder folder;
    const ZelRun run = runZel(dismissTitle + "move 50 60\nkey u\n" + dumpTo(folder, "undone.bin"), {}, &folder);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(sameScreen(dumped(folder, "undone.bin"), screenWithCrosshair(50, 60)));
    EXPECT_EQ(run.toneLog, toneLogOf({wipeCue, undoCue}));
}

TEST(ProgramRun, AfterTheClearCommandEveryLeftClickWipesUntilAToolIsChosen)
{
    const ZelRun run =
        runZel(dismissTitle + "key c\n" + clickAt(100, 100) + clickAt(200, 100) + chooseTool(13) + clickAt(300, 100));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.toneLog, toneLogOf({wipeCue, wipeCue, wipeCue, wipeCue}));
}

// The recovery screen of error `number`: twelve rows of text on black.
DisplayMemory expectedRecoveryScreen(int number)
{
    DisplayMemory screen{};
    printExpected(screen, 1, 1, "ERROR " + std::to_string(number) + " ");
    const char* rows[] = {
        "An Error Has occured during execution of this package!",
        "These errors are usually due to memory restrictions,",
        "Large BLIT Blocks (ie. Whole screen), invalid filenames or may be even a",
        "programming error.",
        "Don't Worry... all is not lost. Hopefully we will be able to resume",
        "without trashing your picture!",
        "It may be worth (if possible) Saving your picture & quitting",
        "'ZEL'. Then, re-loading ZEL & continue with your picture.",
    };
    for (int i = 0; i < 8; ++i) printExpected(screen, 3 + i, 1, rows[i]);
    printExpected(screen, 12, 1, "Press [Any] Key to Continue & Try to resume!");
    return screen;
}

TEST(ProgramRun, FailureInAToolShowsTheRecoveryScreenAndResumesWithTheSnapshot)
{
    for (const std::string key : {"key Esc\n", "key U\n", "key c\n"}) {
        TempFolder folder;
        const ZelRun run = runZel(dismissTitle + clickAt(100, 100) + dumpTo(folder, "error.bin") + key +
                                      dumpTo(folder, "resumed.bin") + "move 110 100\n",
                                  {"--test-fail-tool", "1:57"}, &folder);
        EXPECT_EQ(run.exitStatus, 0) << key << run.output;
        EXPECT_TRUE(sameScreen(dumped(folder, "error.bin"), expectedRecoveryScreen(57))) << key;
        EXPECT_TRUE(sameScreen(dumped(folder, "resumed.bin"), screenWithCrosshair(100, 100))) << key;
        // The key that dismisses the screen is consumed: no quit, no second undo, no wipe.
        EXPECT_EQ(run.toneLog, toneLogOf({wipeCue, errorCue, wipeCue, undoCue})) << key;
    }
}

// Esc read in a pass whose poll runs a tool is acted on at the top of the next pass, which here
// comes after the recovery screen: lastKey survives it.
TEST(ProgramRun, EscReadWhileAToolRunsQuitsAfterItEvenThroughTheRecoveryScreen)
{
    const ZelRun run =
        runZel(dismissTitle + "move 100 100\nkey Esc\ndown left\nkey z\nup\nmove 5 5\n", {"--test-fail-tool", "1:61"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.toneLog, toneLogOf({wipeCue, errorCue, wipeCue, undoCue, quitCue, quitCue, quitCue, wipeCue}));
}

TEST(ProgramRun, RecoveryKeepsTheChosenToolAndComesBackForEveryFailure)
{
    const ZelRun run = runZel(dismissTitle + chooseTool(5, 0) + clickAt(100, 100) + "key x\n" + clickAt(120, 100) +
                                  "key y\n" + chooseTool(6) + clickAt(140, 100),
                              {"--test-fail-tool", "5:7"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.toneLog, toneLogOf({wipeCue, errorCue, wipeCue, undoCue, errorCue, wipeCue, undoCue}));
}

TEST(ProgramRun, FailureWhileRecoveringOrBeforeTheGraphicsModeStopsWithStatusOne)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--test-fail-tool", "1:57", "--test-fail-recovery", "5"},
         "zel: error 5 while showing the screen of error 57\n"},
        {{"--image-memory", "1000"}, "zel: error 7 before the graphics mode was set\n"},
    };
    for (const Case& c : cases) {
        const ZelRun run = runZel(dismissTitle + clickAt(100, 100) + "key x\n", c.arguments);
        EXPECT_EQ(run.exitStatus, 1) << c.message;
        EXPECT_EQ(run.output, c.message);
    }
}

}  // namespace
