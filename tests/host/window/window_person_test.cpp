// The window as a person meets it, on a virtual X display without a window manager: clicks made
// while the program is not polling never reach the picture, a tile click toggles once while a held
// button repeats, the quit question is asked inside the window and answered No by a click, Esc or
// the close box, full screen fills the display, the title bar says what is going on, and the last
// note is heard to its end. They skip where the machine lacks Xvfb or xdotool.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "tests/host/window/x_window.h"
#include "tests/support/virtual_display.h"
#include "tests/support/zel_run.h"

namespace {

using namespace std::chrono_literals;

void askToClose(const FoundWindow& window)
{
    ASSERT_TRUE(askWindowToClose(std::strtoul(window.id.c_str(), nullptr, 10)));
    std::this_thread::sleep_for(300ms);
}

bool pixelOf(const std::string& screen, int x, int y)
{
    const std::size_t at = static_cast<std::size_t>(rowOffset(y)) + static_cast<std::size_t>(x / 8);
    return static_cast<unsigned char>(screen[at]) & (0x80 >> (x % 8));
}

int whitePixels(const std::string& screen)
{
    int count = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) count += pixelOf(screen, x, y);
    return count;
}

class WindowAsAPersonMeetsIt : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = missingWindowTools();
        if (!missing.empty()) GTEST_SKIP() << noDisplay("no virtual display: " + missing);
        display_.emplace(xFolder_, manager_);
        if (!display_->ready())
            GTEST_SKIP() << noDisplay("Xvfb did not start: " + readFileBytes(xFolder_.file("xvfb.txt")));
    }

    // Starts the program in the test's folder, waits for its window and for the title.
    FoundWindow start(std::vector<std::string> args = {})
    {
        args.insert(args.begin(),
                    {ZEL_BINARY, "--dump-screen", "screen.bin", "--tone-log", "tones.txt", "--recovery-dir", "kept"});
        const std::optional<FoundWindow> window =
            startWindowed(program_, args, folder_.path(), folder_.file("output.txt"), 10s);
        if (!window) ADD_FAILURE() << "the window did not appear: " << readFileBytes(folder_.file("output.txt"));
        std::this_thread::sleep_for(400ms);
        return window.value_or(FoundWindow{});
    }

    // xdotool's commands, with the window's id and its screen pixels filled in.
    void act(const FoundWindow&, const std::string& steps)
    {
        ASSERT_EQ(std::system(("xdotool " + steps).c_str()), 0) << steps;
    }
    static std::string move(const FoundWindow& w, int x, int y)
    {
        return " mousemove --window " + w.id + " " + w.at(x, y) + " sleep 0.05";
    }
    static std::string menu(const FoundWindow& w, int tool)
    {
        return move(w, 400, 10 * (tool - 1) + 5) + " mousedown 3 sleep 0.2 mouseup 3 sleep 0.2";
    }
    static std::string dismissTitle() { return " key space sleep 0.6"; }

    // The close box answered Yes: the run ends at once, without the wipe of Esc, so the screen
    // dump shows the picture. The run's status.
    std::optional<int> quit(const FoundWindow& w)
    {
        askToClose(w);
        std::system("xdotool key y");
        return program_->waitFor(8s);
    }
    std::string screen() { return readFileBytes(folder_.file("screen.bin")); }

    WindowManager manager_ = WindowManager::None;
    TempFolder xFolder_;
    TempFolder folder_;
    std::optional<VirtualDisplay> display_;
    std::optional<Child> program_;
};

TEST_F(WindowAsAPersonMeetsIt, AClickDuringTheTitleNeverReachesThePicture)
{
    const FoundWindow w = start();
    act(w, move(w, 320, 100) + " click 1 sleep 0.3" + dismissTitle() + " sleep 0.3");
    ASSERT_EQ(quit(w), std::optional<int>(0));
    EXPECT_EQ(whitePixels(screen()), 0) << "the click at the title drew on the blank picture";
}

TEST_F(WindowAsAPersonMeetsIt, AClickWhileTypingASaveNameDoesNotOpenThePromptAgain)
{
    const FoundWindow w = start();
    act(w, dismissTitle() + menu(w, 20) + move(w, 320, 100) + " click 1 sleep 0.4");
    act(w, "type art");
    act(w, "click 1 sleep 0.2");
    act(w, "type .pic");
    act(w, "sleep 0.2 key Return sleep 0.3 key n sleep 0.6");
    ASSERT_EQ(quit(w), std::optional<int>(0));
    const std::string saved = readFileBytes(folder_.file("art.pic"));
    ASSERT_EQ(saved.size(), 16391u);
    EXPECT_EQ(screen(), saved.substr(7)) << "something covers the picture after the save";
}

TEST_F(WindowAsAPersonMeetsIt, ATileClickTogglesOnceAndAHeldButtonRepeatsLikeAKey)
{
    const FoundWindow w = start();
    // The editor opens with a click on the far corner; then clicks of 50, 100 and 200 ms on the
    // clear cells of column 1, rows 0 to 2, and a hold of a second on row 3.
    act(w, dismissTitle() + menu(w, 16) + move(w, 600, 190) + " click 1 sleep 0.8");
    for (const auto& [row, seconds] : {std::pair{0, "0.05"}, {1, "0.1"}, {2, "0.2"}, {3, "1.0"}})
        act(w, move(w, 60, 20 * row + 10) + " mousedown 1 sleep " + seconds + " mouseup 1 sleep 0.7");
    askToClose(w);
    act(w, "key y");
    ASSERT_EQ(program_->waitFor(8s), std::optional<int>(0));
    const std::string editor = screen();
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(pixelOf(editor, 60, 20 * row + 10)) << "row " << row << " toggled an even number of times";
    // Each toggle plays the cue "t50 L64 O1 CC": two entries of 131 Hz.
    const std::string tones = readFileBytes(folder_.file("tones.txt"));
    int cueEntries = 0;
    for (std::size_t at = 0; (at = tones.find("tone 131 ", at)) != std::string::npos; ++at) ++cueEntries;
    const int heldToggles = cueEntries / 2 - 3;  // the opening click may have toggled once too
    EXPECT_GE(heldToggles, 3) << "a held button does not repeat";
    EXPECT_LE(heldToggles, 9) << "a held button repeats faster than a key";
}

TEST_F(WindowAsAPersonMeetsIt, TheQuitQuestionIsAskedInTheWindowAndNoByClickEscOrCloseBoxGoesOn)
{
    const FoundWindow w = start();
    act(w, dismissTitle());
    askToClose(w);
    act(w, move(w, 376, 111) + " click 1 sleep 0.3");  // on "No"
    EXPECT_FALSE(program_->waitFor(300ms)) << "No by a click quit";
    askToClose(w);
    act(w, "key Escape sleep 0.3");
    EXPECT_FALSE(program_->waitFor(300ms)) << "Esc in the question quit";
    askToClose(w);
    askToClose(w);
    EXPECT_FALSE(program_->waitFor(300ms)) << "the close box in the question quit";
    act(w, move(w, 320, 160) + " sleep 0.3");
    askToClose(w);
    act(w, move(w, 264, 111) + " click 1");  // on "Yes"
    ASSERT_EQ(program_->waitFor(8s), std::optional<int>(0)) << "Yes did not quit";
    EXPECT_EQ(whitePixels(screen()), 0) << "a click on the question reached the picture";
}

TEST_F(WindowAsAPersonMeetsIt, FullScreenFillsTheDisplayAndThePointerMapsOntoIt)
{
    FoundWindow w = start();
    act(w, dismissTitle() + " key F11 sleep 0.6");
    const std::optional<FoundWindow> full = waitForWindow(2s);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 1600);
    EXPECT_EQ(full->height, 1200);
    w = *full;
    act(w, move(w, 100, 50) + " mousedown 1 sleep 0.25" + move(w, 110, 55) + " mouseup 1 sleep 0.3");
    // A box in the far corner shows on the display where that corner of the screen lies: the
    // picture is painted for the window's true size, not cropped.
    act(w, move(w, 600, 180) + " mousedown 1 sleep 0.25" + move(w, 639, 199) + " mouseup 1 sleep 0.3");
    EXPECT_EQ(display_->rootPixel(1600 * 620 / 640, 1200 * 199 / 200 + 2), 0xffffffu) << "the bottom edge is cut off";
    act(w, " key F11 sleep 0.6");
    const std::optional<FoundWindow> back = waitForWindow(2s);
    ASSERT_TRUE(back);
    EXPECT_LT(back->width, 1600);
    act(*back, move(*back, 500, 150) + " mousedown 1 sleep 0.25" + move(*back, 510, 155) + " mouseup 1 sleep 0.3");
    ASSERT_EQ(quit(w), std::optional<int>(0));
    const std::string picture = screen();
    EXPECT_TRUE(pixelOf(picture, 100, 50)) << "the click in full screen landed elsewhere";
    EXPECT_TRUE(pixelOf(picture, 500, 150)) << "the click after leaving full screen landed elsewhere";
}

TEST_F(WindowAsAPersonMeetsIt, TheLetterboxIsDarkGreyAndThePointerOverItKeepsToTheScreenEdge)
{
    const FoundWindow first = start();
    act(first, "windowsize " + first.id + " 1200 600 sleep 0.6");
    const std::optional<FoundWindow> wide = waitForWindow(2s);
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->width, 1200);
    act(*wide, dismissTitle());
    // The 4:3 picture is 800 pixels wide in the middle: 200 pixels of letterbox on each side.
    EXPECT_EQ(display_->rootPixel(wide->left + 100, wide->top + 300), 0x303030u) << "the letterbox is not dark grey";
    EXPECT_EQ(display_->rootPixel(wide->left + 500, wide->top + 500), 0u) << "the picture is not black";
    act(*wide, " mousemove --window " + wide->id + " 60 300 sleep 0.25 mousedown 1 sleep 0.25 mousemove --window " +
                   wide->id + " 400 400 sleep 0.25 mouseup 1 sleep 0.3");
    ASSERT_EQ(quit(*wide), std::optional<int>(0));
    const std::string picture = screen();
    EXPECT_TRUE(pixelOf(picture, 0, 100)) << "the box from the letterbox does not start at the screen's left edge";
}

TEST_F(WindowAsAPersonMeetsIt, TheTitleBarSaysWhatIsGoingOn)
{
    const FoundWindow w = start();
    act(w, dismissTitle());
    EXPECT_EQ(windowTitle(std::strtoul(w.id.c_str(), nullptr, 10)),
              "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit");
    act(w, menu(w, 9));
    EXPECT_EQ(windowTitle(std::strtoul(w.id.c_str(), nullptr, 10)), "ZEL \u2014 9. Circle");
    act(w, move(w, 200, 100) + " mousedown 1 sleep 0.25" + move(w, 230, 110) + " mouseup 1 sleep 0.3");
    EXPECT_EQ(windowTitle(std::strtoul(w.id.c_str(), nullptr, 10)), "ZEL \u2014 9. Circle \u2014 *new picture");
    act(w, menu(w, 19) + move(w, 320, 100) + " click 1 sleep 0.4");
    act(w, "type nofile.pic");
    act(w, "key Return sleep 0.5");
    EXPECT_EQ(windowTitle(std::strtoul(w.id.c_str(), nullptr, 10)), "ZEL \u2014 error 53: file not found");
    act(w, "key space sleep 1");
    act(w, menu(w, 20) + move(w, 320, 100) + " click 1 sleep 0.4");
    act(w, "type art.pic");
    act(w, "key Return sleep 0.3 key n sleep 0.6");
    EXPECT_EQ(windowTitle(std::strtoul(w.id.c_str(), nullptr, 10)), "ZEL \u2014 20. Save \u2014 art.pic");
    ASSERT_EQ(quit(w), std::optional<int>(0));
}

TEST_F(WindowAsAPersonMeetsIt, TheLastNoteOfTheQuitIsHeardToItsEnd)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", folder_.file("sound.raw").c_str(), 1);
    const FoundWindow w = start();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    act(w, dismissTitle() + " sleep 0.3");
    std::system("xdotool key Escape");
    ASSERT_EQ(program_->waitFor(8s), std::optional<int>(0));
    const std::string bytes = readFileBytes(folder_.file("sound.raw"));
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    std::size_t last = samples.size();
    while (last > 0 && samples[last - 1] == 0) --last;
    ASSERT_GT(last, 0u) << "nothing sounded";
    EXPECT_LT(last, samples.size()) << "the sound stops mid-note: no silence follows it";
    EXPECT_LT(std::abs(samples[last - 1]), 1000) << "the last note stops without its ramp";
}

// The same question under a window manager, whose close box sends the same message.
class WindowUnderAWindowManager : public WindowAsAPersonMeetsIt {
protected:
    void SetUp() override
    {
        if (!commandExists("matchbox-window-manager"))
            GTEST_SKIP() << noDisplay("matchbox-window-manager is not installed");
        manager_ = WindowManager::Matchbox;
        WindowAsAPersonMeetsIt::SetUp();
    }
};

TEST_F(WindowUnderAWindowManager, TheCloseBoxAsksAndEscGoesOnWhileYesQuits)
{
    const FoundWindow w = start();
    act(w, dismissTitle());
    askToClose(w);
    act(w, "key Escape sleep 0.3");
    EXPECT_FALSE(program_->waitFor(500ms)) << "Esc in the question quit";
    act(w, move(w, 100, 50) + " mousedown 1 sleep 0.25" + move(w, 110, 55) + " mouseup 1 sleep 0.3");
    ASSERT_EQ(quit(w), std::optional<int>(0));
    EXPECT_TRUE(pixelOf(screen(), 100, 50)) << "the box drawn after the question is missing";
}

}  // namespace
