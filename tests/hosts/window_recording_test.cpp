// Recordings made by the window host, replayed headless: under a virtual X display (Xvfb), first
// with the window playing a script, then with input injected into the window by xdotool. Both
// skip with a message where the machine lacks the tools or the program lacks the window.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/support/script_snippets.h"
#include "tests/support/virtual_display.h"
#include "tests/support/zel_run.h"

namespace {

using namespace std::chrono_literals;

bool programHasWindow()
{
    TempFolder folder;
    writeFileBytes(folder.file("empty.txt"), "");
    return runZelWith({"--script", folder.file("empty.txt")}).output.find("window module") == std::string::npos;
}

const std::string windowSession = dismissTitle + chooseTool(2) + "move 100 40\ndown left\nmove 180 90\nhold 2\nup\n" +
                                  chooseTool(5) + "move 400 100\ndown left\nmove 410 110\nhold 4\nmove 430 90\nup\n" +
                                  chooseTool(6) + "move 300 150\ndown left\nmove 330 160\nmove 360 140\nup\n" +
                                  "key U\nhold 2\nkey U\n" + chooseTool(9) +
                                  "move 520 60\ndown left\nmove 560 70\nup\n";

class WindowRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = missingWindowTools();
        if (!missing.empty()) GTEST_SKIP() << noDisplay("no virtual display to record a window on: " + missing);
        if (!programHasWindow()) GTEST_SKIP() << "this build of the program has no window host";
        // No sound card: a failed try of the sound servers now and then ends a run with status 1.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        display_.emplace(xFolder_);
        if (!display_->ready())
            GTEST_SKIP() << noDisplay("Xvfb did not start: " + readFileBytes(xFolder_.file("xvfb.txt")));
    }

    TempFolder xFolder_;
    std::optional<VirtualDisplay> display_;
};

TEST_F(WindowRecording, ScriptPlayedInTheWindowReplaysHeadlessToTheSameScreenAndTones)
{
    TempFolder folder;
    writeFileBytes(folder.file("session.txt"), windowSession);
    const ZelRun windowed = runZelWith({"--script", "session.txt", "--record", "recorded.txt", "--dump-screen",
                                        "window.bin", "--tone-log", "window-tones.txt"},
                                       &folder);
    ASSERT_EQ(windowed.exitStatus, 0) << windowed.output;
    const std::string windowScreen = readFileBytes(folder.file("window.bin"));
    ASSERT_EQ(windowScreen.size(), static_cast<std::size_t>(displayMemoryBytes));

    const ZelRun replayed = runZel(readFileBytes(folder.file("recorded.txt")));
    ASSERT_EQ(replayed.exitStatus, 0) << replayed.output;
    EXPECT_EQ(std::string(replayed.screen.begin(), replayed.screen.end()), windowScreen);
    EXPECT_EQ(replayed.toneLog, readFileBytes(folder.file("window-tones.txt")));
}

// The input a person gives: the title dismissed, a filled box and a free-hand stroke drawn, one
// undone and drawn again, the picture saved, Esc. Pauses let the program's polls see each step.
std::string injectedSession(const FoundWindow& w)
{
    auto move = [&](int x, int y) { return " mousemove --window " + w.id + " " + w.at(x, y) + " sleep 0.05"; };
    auto menu = [&](int tool) { return move(400, 10 * (tool - 1) + 5) + " mousedown 3 sleep 0.2 mouseup 3 sleep 0.2"; };
    std::string steps = move(320, 100) + " sleep 0.5 key space sleep 0.3 key space sleep 0.3 key space sleep 0.5";
    steps +=
        menu(2) + move(100, 40) + " mousedown 1 sleep 0.1" + move(150, 60) + move(200, 90) + " mouseup 1 sleep 0.2";
    steps += menu(6) + move(300, 150) + " mousedown 1 sleep 0.1" + move(330, 160) + move(360, 140) + move(380, 170) +
             " mouseup 1 sleep 0.2";
    steps += " key u sleep 0.3" + menu(6) + move(310, 120) + " mousedown 1 sleep 0.1" + move(340, 100) +
             " mouseup 1 sleep 0.2";
    steps += menu(20) + move(320, 100) + " click 1 sleep 0.4";
    // "type" takes the rest of its command line as the text.
    return "xdotool" + steps + " && xdotool type art.pic && xdotool sleep 0.2 key Return sleep 0.3 key n sleep 0.5";
}

TEST_F(WindowRecording, InputInjectedIntoTheWindowReplaysHeadlessToTheSameSavedPictureAndTones)
{
    TempFolder folder;
    std::optional<Child> program;
    std::optional<FoundWindow> window = startWindowed(
        program, {ZEL_BINARY, "--record", "recorded.txt", "--tone-log", "window-tones.txt", "--recovery-dir", "kept"},
        folder.path(), folder.file("output.txt"), 10s);
    ASSERT_TRUE(window) << "the window did not appear: " << readFileBytes(folder.file("output.txt"));
    window->statusPlace = StatusPlace::Band;  // no window manager, no title bar
    ASSERT_EQ(std::system(injectedSession(*window).c_str()), 0);
    std::optional<int> status;
    for (int attempt = 0; attempt < 3 && !status; ++attempt) {
        ASSERT_EQ(std::system("xdotool key Escape"), 0);
        status = program->waitFor(5s);
    }
    ASSERT_EQ(status, std::optional<int>(0)) << readFileBytes(folder.file("output.txt"));
    const std::string saved = readFileBytes(folder.file("art.pic"));
    ASSERT_EQ(saved.size(), 16391u) << "the session did not save its picture";
    int whitePixels = 0;
    for (const char byte : saved.substr(7)) whitePixels += std::popcount(static_cast<unsigned char>(byte));
    EXPECT_GT(whitePixels, 1000) << "the session drew nothing";

    TempFolder replaying;
    const ZelRun replayed = runZel(readFileBytes(folder.file("recorded.txt")), {}, &replaying);
    ASSERT_EQ(replayed.exitStatus, 0) << replayed.output;
    EXPECT_EQ(readFileBytes(replaying.file("art.pic")), saved);
    EXPECT_EQ(replayed.toneLog, readFileBytes(folder.file("window-tones.txt")));
}

// The Save prompt opened, the pointer moved about while it waits, cancelled (Enter on an empty
// name), moved again, then a save: with and without --record the same screen, tones and saved file.
TEST_F(WindowRecording, ARecordingNeverChangesTheRun)
{
    std::vector<std::string> screens, tones, saved;
    for (const bool recording : {false, true}) {
        TempFolder folder;
        std::vector<std::string> args{ZEL_BINARY,  "--dump-screen",  "screen.bin", "--tone-log",
                                      "tones.txt", "--recovery-dir", "kept"};
        if (recording) args.insert(args.end(), {"--record", "recorded.txt"});
        std::optional<Child> program;
        ASSERT_EQ(std::system("xdotool mousemove 0 0"), 0);
        std::optional<FoundWindow> window = startWindowed(program, args, folder.path(), folder.file("output.txt"), 10s);
        ASSERT_TRUE(window) << "the window did not appear: " << readFileBytes(folder.file("output.txt"));
        window->statusPlace = StatusPlace::Band;
        const FoundWindow& w = *window;
        auto move = [&](int x, int y) { return " mousemove --window " + w.id + " " + w.at(x, y) + " sleep 0.05"; };
        auto menu = [&](int tool) {
            return move(400, 10 * (tool - 1) + 5) + " mousedown 3 sleep 0.2 mouseup 3 sleep 0.2";
        };
        const std::string steps = "xdotool sleep 0.5 key space sleep 0.5" + move(100, 40) + " mousedown 1 sleep 0.1" +
                                  move(200, 90) + " mouseup 1 sleep 0.2" + menu(20) + move(320, 100) +
                                  " click 1 sleep 0.4" + move(340, 110) + move(360, 130) + move(300, 160) +
                                  " sleep 0.2 key Return sleep 0.4" + move(250, 150) + move(260, 120) + " sleep 0.5" +
                                  menu(20) + move(320, 100) +
                                  " click 1 sleep 0.4 && xdotool type art.pic && xdotool sleep 0.2 key Return "
                                  "sleep 0.3 key n sleep 0.5";
        ASSERT_EQ(std::system(steps.c_str()), 0);
        std::optional<int> status;
        for (int attempt = 0; attempt < 3 && !status; ++attempt) {
            ASSERT_EQ(std::system("xdotool key Escape"), 0);
            status = program->waitFor(5s);
        }
        ASSERT_EQ(status, std::optional<int>(0)) << readFileBytes(folder.file("output.txt"));
        screens.push_back(readFileBytes(folder.file("screen.bin")));
        tones.push_back(readFileBytes(folder.file("tones.txt")));
        saved.push_back(readFileBytes(folder.file("art.pic")));
    }
    ASSERT_EQ(saved[0].size(), 16391u) << "the run without a recording did not save";
    EXPECT_TRUE(saved[1] == saved[0]) << "the recorded run saved another picture";
    EXPECT_TRUE(screens[1] == screens[0]) << "the recorded run ended on another screen";
    EXPECT_EQ(tones[1], tones[0]);
}

}  // namespace
