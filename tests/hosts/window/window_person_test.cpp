// The window as a person meets it, on a virtual X display without a window manager: clicks made
// while the program is not polling never reach the picture, a tile click toggles once while a held
// button repeats, the letterbox, the status text says what is going on, and the last note is heard
// to its end. They skip where the machine lacks Xvfb or xdotool.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "hosts/screen/status_band.h"
#include "services/text_layer.h"
#include "tests/hosts/window/window_session.h"
#include "tests/support/script_snippets.h"

namespace {

using namespace std::chrono_literals;

class WindowAsAPersonMeetsIt : public WindowSession {};

TEST_F(WindowAsAPersonMeetsIt, AClickDuringTheTitleNeverReachesThePicture)
{
    const FoundWindow w = start();
    act(move(w, 320, 100) + " click 1 sleep 0.3" + dismissTitle() + " sleep 0.3");
    ASSERT_EQ(quit(w), std::optional<int>(0));
    EXPECT_EQ(whitePixels(screen()), 0) << "the click at the title drew on the blank picture";
}

TEST_F(WindowAsAPersonMeetsIt, AClickWhileTypingASaveNameDoesNotOpenThePromptAgain)
{
    const FoundWindow w = start();
    act(dismissTitle() + menu(w, 20) + move(w, 320, 100) + " click 1 sleep 0.4");
    act("type art");
    act("click 1 sleep 0.2");
    act("type .pic");
    act("sleep 0.2 key Return sleep 0.3 key n sleep 0.6");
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
    act(dismissTitle() + menu(w, 16) + move(w, 600, 190) + " click 1 sleep 0.8");
    for (const auto& [row, seconds] : {std::pair{0, "0.05"}, {1, "0.1"}, {2, "0.2"}, {3, "1.0"}})
        act(move(w, 60, 20 * row + 10) + " mousedown 1 sleep " + seconds + " mouseup 1 sleep 0.7");
    askToClose(w);
    act("key y");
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

TEST_F(WindowAsAPersonMeetsIt, TheLetterboxIsDarkGreyAndThePointerOverItKeepsToTheScreenEdge)
{
    const FoundWindow first = start();
    act("windowsize " + first.id + " 1200 600 sleep 0.6");
    const std::optional<FoundWindow> wide = waitForWindow(2s);
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->width, 1200);
    act(dismissTitle());
    // The 4:3 picture is 787 pixels wide in the middle above the 10 rows of the status band: 206
    // pixels of letterbox on each side.
    EXPECT_EQ(display_->rootPixel(wide->left + 100, wide->top + 300), 0x303030u) << "the letterbox is not dark grey";
    EXPECT_EQ(display_->rootPixel(wide->left + 500, wide->top + 500), 0u) << "the picture is not black";
    act(" mousemove --window " + wide->id + " 60 300 sleep 0.25 mousedown 1 sleep 0.25 mousemove --window " + wide->id +
        " 400 400 sleep 0.25 mouseup 1 sleep 0.3");
    ASSERT_EQ(quit(*wide), std::optional<int>(0));
    const std::string picture = screen();
    EXPECT_TRUE(pixelOf(picture, 0, 120)) << "the box from the letterbox does not start at the screen's left edge";
}

// Without a window manager the status shows twice: in the title (for tools that read it) and in
// the band below the picture, painted as the shared band painter paints it.
TEST_F(WindowAsAPersonMeetsIt, TheStatusSaysWhatIsGoingOnInTheTitleAndInTheBandBelowThePicture)
{
    const FoundWindow w = start();
    const unsigned long id = std::strtoul(w.id.c_str(), nullptr, 10);
    const OutputLayout layout = layOutOutput(w.width, w.height, StatusPlace::Band);
    const auto says = [&](const std::string& text) {
        // A loaded machine may take a moment to finish what the keys asked.
        for (int tries = 0; tries < 40 && windowTitle(id) != text; ++tries) std::this_thread::sleep_for(100ms);
        EXPECT_EQ(windowTitle(id), text);
        std::vector<std::uint32_t> painted(static_cast<std::size_t>(w.width) * w.height);
        paintStatusBand(layout, text, &glyph, 0x303030, 0xffffff, painted.data(), w.width);
        painted.erase(painted.begin(), painted.begin() + static_cast<std::ptrdiff_t>(layout.band.top) * w.width);
        EXPECT_TRUE(display_->rootPixels(w.left, w.top + layout.band.top, w.width, layout.band.height) == painted)
            << "the band below the picture does not say " << text;
    };
    act(dismissTitle());
    says("ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit");
    EXPECT_EQ(outputOf("xdotool search --name '^ZEL '"), w.id + "\n") << "the window is not found by its name";
    act(menu(w, 9));
    says("ZEL \u2014 9. Circle");
    act(move(w, 200, 100) + " mousedown 1 sleep 0.25" + move(w, 230, 110) + " mouseup 1 sleep 0.3");
    says("ZEL \u2014 9. Circle \u2014 *new picture");
    act(menu(w, 19) + move(w, 320, 100) + " click 1 sleep 0.4");
    act("type nofile.pic");
    act("key Return sleep 0.5");
    says("ZEL \u2014 error 53: file not found: nofile.pic");
    act("key space sleep 1");
    act(menu(w, 20) + move(w, 320, 100) + " click 1 sleep 0.4");
    act("type art.pic");
    act("key Return sleep 0.3 key n sleep 0.6");
    says("ZEL \u2014 20. Save \u2014 art.pic");
    ASSERT_EQ(quit(w), std::optional<int>(0));
}

// A picture an earlier run left unsaved: the next start says so where the person looks, R there
// loads it, and it shows under the name it was last saved as, marked unsaved; so does
// zel --recover.
TEST_F(WindowAsAPersonMeetsIt, TheStatusTellsOfAPictureLeftUnsavedWhichROrRecoverLoadsUnderItsName)
{
    const std::string saveThenDraw = ::dismissTitle + chooseTool(20) + clickAt(320, 100) +
                                     "type art.pic\nkey Enter\nkey N\nhold 2\n" + chooseTool(1) +
                                     "move 100 50\ndown left\nmove 200 80\nup\nhold 2\nkey Esc\nhold 1\n";
    ASSERT_EQ(runZel(saveThenDraw, {"--recovery-dir", "kept"}, &folder_).exitStatus, 0);
    const std::string kept = readFileBytes(folder_.file("kept/last-quit.pic"));
    ASSERT_EQ(kept.size(), 16391u);
    const std::string recoveredName =
        "ZEL \u2014 right button: tools \u00b7 U undo \u00b7 C clear \u00b7 Esc quit \u2014 *art.pic";
    for (const bool byKey : {true, false}) {
        const FoundWindow w = start(byKey ? std::vector<std::string>{} : std::vector<std::string>{"--recover"});
        const auto title = [&] { return windowTitle(std::strtoul(w.id.c_str(), nullptr, 10)); };
        if (byKey) {
            EXPECT_EQ(title(), "ZEL \u2014 a picture from an earlier run was not saved: R recovers it");
            act("key r sleep 0.8");
        } else {
            act(dismissTitle());
        }
        EXPECT_EQ(title(), recoveredName) << (byKey ? "after R" : "after --recover");
        ASSERT_EQ(quit(w), std::optional<int>(0));
        EXPECT_TRUE(screen() == kept.substr(7)) << "the picture left unsaved did not come back";
    }
}

TEST_F(WindowAsAPersonMeetsIt, TheLastNoteOfTheQuitIsHeardToItsEnd)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", folder_.file("sound.raw").c_str(), 1);
    const FoundWindow w = start();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    act(dismissTitle() + " sleep 0.3");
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

}  // namespace
