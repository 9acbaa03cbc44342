// The window host keeps the unsaved picture: by default in $XDG_STATE_HOME/zel/recovery, at once
// on SIGTERM, and as the last quit's picture after Esc. The program runs on SDL's drivers that
// need no display or sound card, with a script played at the window's pace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string drawBox = "move 100 50\ndown left\nmove 200 80\nup\n";

class WindowKeeping : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
    }
    void TearDown() override
    {
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}) unsetenv(name);
        setenv("XDG_STATE_HOME", outerState.c_str(), 1);
    }
    std::string kept(const std::string& name) const { return folder.file("state/zel/recovery/" + name); }

    TempFolder folder;
    const std::string outerState = std::getenv("XDG_STATE_HOME");
};

std::string boxPictureFile()
{
    const ZelRun run = runZel(dismissTitle + drawBox + "hold 1\n");
    return pictureFileOf(run.screen);
}

TEST_F(WindowKeeping, SigtermKeepsThePictureAtOnceAndEndsTheRunWithStatus143)
{
    writeFileBytes(folder.file("s.txt"), dismissTitle + drawBox + "dump drawn.bin\nhold 100000\n");
    const int pid = startProcess({ZEL_BINARY, "--script", "s.txt"}, folder.path(), folder.file("output.txt"));
    bool drawn = false;
    for (int tries = 0; tries < 3000 && !drawn; ++tries) {
        drawn = fs::exists(folder.file("drawn.bin"));
        if (!drawn) std::this_thread::sleep_for(10ms);
    }
    // Well before the keeper's delay after the last change has passed.
    const bool keptEarly = fs::exists(kept("zel-" + std::to_string(pid) + ".pic"));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(drawn) << readFileBytes(folder.file("output.txt"));
    EXPECT_FALSE(keptEarly);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    EXPECT_EQ(readFileBytes(kept("zel-" + std::to_string(pid) + ".pic")), boxPictureFile());
}

TEST_F(WindowKeeping, EscLeavesTheLastQuitPictureWhichTheNextStartNames)
{
    writeFileBytes(folder.file("s.txt"), dismissTitle + drawBox + "key Esc\nhold 1\n");
    const ZelRun quit = runZelWith({"--script", "s.txt"}, &folder);
    EXPECT_EQ(quit.exitStatus, 0) << quit.output;
    EXPECT_EQ(readFileBytes(kept("last-quit.pic")), boxPictureFile());

    writeFileBytes(folder.file("t.txt"), dismissTitle + "hold 1\n");
    const ZelRun next = runZelWith({"--script", "t.txt"}, &folder);
    EXPECT_NE(next.output.find("zel: a picture left unsaved by an earlier run is in " + kept("last-quit.pic")),
              std::string::npos)
        << next.output;
}

}  // namespace
