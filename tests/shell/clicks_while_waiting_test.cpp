// A script's clicks while the program waits for a key (the title, a typed name) are applied at
// once, so the program's next poll sees the buttons as they are then: up, and no click.
#include <gtest/gtest.h>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

TEST(ClicksWhileWaitingForAKey, AClickDuringTheTitleNeverReachesThePicture)
{
    const ZelRun run = runZel("move 320 100\ndown left\nup\nhold 2\n" + dismissTitle + "hold 5\n");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(countWhite(run.screen, 0, 0, screenWidth - 1, screenHeight - 1), 0);
}

TEST(ClicksWhileWaitingForAKey, AClickWhileTypingASaveNameDoesNotOpenThePromptAgain)
{
    TempFolder folder;
    const std::string script = dismissTitle + clickAt(100, 100) + chooseTool(20) + clickAt(320, 100) +
                               "type ar\ndown left\nup\ntype t.pic\nkey Enter\nkey n\nhold 5\ndump after.bin\n";
    const ZelRun run = runZel(script, {}, &folder);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::string saved = readFileBytes(folder.file("art.pic"));
    ASSERT_EQ(saved.size(), 16391u) << run.output;
    const std::string after = readFileBytes(folder.file("after.bin"));
    ASSERT_EQ(after.size(), 16384u);
    // Only the crosshair differs from the saved picture: no prompt panel covers it.
    int differing = 0;
    for (std::size_t i = 0; i < after.size(); ++i) differing += after[i] != saved[7 + i];
    EXPECT_LE(differing, 40) << "the save prompt opened again";
}

}  // namespace
