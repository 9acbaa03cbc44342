// The close question as a person meets it, with no window manager, with matchbox and with
// openbox: asked only when the picture is not saved, in words that say what happens to it, with
// the pointer shown; nothing typed or clicked at it reaches the program, which a recording of the
// run and its saved file show beside a run that was never asked. They skip where the machine
// lacks Xvfb, xdotool or the window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/hosts/window/window_session.h"
#include "tests/support/picture.h"

namespace {

using namespace std::chrono_literals;

// A pixel of the question's outer frame, which the picture and the Save prompt leave black.
constexpr int frameX = 480, frameY = 129;

class TheCloseQuestion : public WindowSession, public ::testing::WithParamInterface<WindowManager> {
protected:
    void SetUp() override
    {
        manager_ = GetParam();
        WindowSession::SetUp();
    }

    bool questionShows(const FoundWindow& w) const { return shownPixel(w, frameX, frameY) == 0xffffffu; }

    // A box drawn with the first tool, so that the picture is not saved.
    static std::string drawBox(const FoundWindow& w)
    {
        return move(w, 100, 30) + " mousedown 1 sleep 0.2" + move(w, 200, 60) + " mouseup 1 sleep 0.4";
    }
};

// The recording's lines without its holds, whose counts depend on the machine's pace.
std::string withoutHolds(const std::string& recording)
{
    std::istringstream in(recording);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("hold ", 0) != 0) kept += line + "\n";
    return kept;
}

TEST_P(TheCloseQuestion, TakesEveryAnswerForItselfSoTheProgramRunsAsIfNeverAsked)
{
    // Each answer that goes on, between two letters typed into the Save prompt.
    const std::vector<std::string> answers = {
        "key n",      "key shift+n",  "key Escape",
        "key Return", "key space",    "key Tab key Left key Right key Up key Down key Escape",
        "click-no",   "click-beside", "close-again",
    };
    const std::string name = "abcdefghij";
    TempFolder never;
    for (const bool asked : {false, true}) {
        const TempFolder& folder = asked ? folder_ : never;
        // Both runs start with the pointer off the window, in the display's corner.
        act("mousemove 0 0");
        const FoundWindow w = start({"--record", "recorded.txt"}, &folder);
        act(dismissTitle() + drawBox(w) + menu(w, 20) + move(w, 320, 100) + " click 1 sleep 0.4");
        for (std::size_t i = 0; i < name.size(); ++i) {
            act(std::string("type ") + name[i]);
            if (!asked || i >= answers.size()) continue;
            std::this_thread::sleep_for(200ms);
            askToClose(w);
            ASSERT_TRUE(questionShows(w)) << "no question before " << answers[i];
            const std::string& answer = answers[i];
            if (answer == "click-no") act(move(w, 376, 111) + " click 1");
            else if (answer == "click-beside") act(move(w, 320, 80) + " click 1" + move(w, 60, 20) + " click 1 key n");
            else if (answer == "close-again") {
                askToClose(w);
                ASSERT_TRUE(questionShows(w)) << "a second close took the question away";
                act("key n");
            } else act(answer);
            act("sleep 0.4");
            ASSERT_FALSE(questionShows(w)) << answer << " did not take the question away";
            ASSERT_FALSE(program_->waitFor(10ms)) << answer << " quit";
        }
        act("sleep 0.2 key Return sleep 0.4 key n sleep 0.6");
        // Saved: nothing would be lost, so the window closes at once.
        askToClose(w);
        ASSERT_EQ(program_->waitFor(8s), std::optional<int>(0)) << "the saved picture's window did not close";
    }
    const std::string saved = readFileBytes(never.file(name));
    ASSERT_EQ(saved.size(), 16391u) << "the run that was never asked did not save " << name;
    EXPECT_TRUE(readFileBytes(folder_.file(name)) == saved)
        << "the asked run did not save the same picture as " << name;
    EXPECT_EQ(withoutHolds(readFileBytes(folder_.file("recorded.txt"))),
              withoutHolds(readFileBytes(never.file("recorded.txt"))));
    EXPECT_TRUE(screen() == screen(&never)) << "the two runs end on different screens";
}

TEST_P(TheCloseQuestion, IsAskedOnlyWhenThePictureIsNotSavedAndYesKeepsItForRecovery)
{
    // A blank picture closes at once.
    FoundWindow w = start();
    act(dismissTitle());
    askToClose(w);
    ASSERT_EQ(program_->waitFor(8s), std::optional<int>(0))
        << "a blank picture's window did not close: " << readFileBytes(folder_.file("output.txt"));

    // A drawn one asks, the pointer showing while it does and hidden again after No; Yes keeps it.
    w = start({"--record", "recorded.txt"});
    act(dismissTitle() + drawBox(w));
    EXPECT_FALSE(pointerVisible()) << "the system pointer shows over the picture";
    askToClose(w);
    ASSERT_TRUE(questionShows(w));
    EXPECT_TRUE(pointerVisible()) << "the pointer is hidden at the question";
    act("key n sleep 0.3" + move(w, 300, 150) + " sleep 0.2");
    EXPECT_FALSE(pointerVisible()) << "the system pointer stays after the question";
    askToClose(w);
    act("key y");
    ASSERT_EQ(program_->waitFor(8s), std::optional<int>(0));
    const std::string drawn = screen();
    EXPECT_GT(whitePixels(drawn), 0);
    EXPECT_EQ(readFileBytes(folder_.file("recorded.txt")).find("key y"), std::string::npos) << "Y reached the program";
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.file("kept")))
        kept |= entry.path().extension() == ".pic" && readFileBytes(entry.path()).substr(7) == drawn;
    EXPECT_TRUE(kept) << "Yes did not keep the picture for zel --recover";

    // Loaded and not changed since: closes at once.
    TempFolder again;
    writeFileBytes(again.file("drawn.pic"), pictureFileOf(memoryOf(drawn)));
    w = start({"drawn.pic"}, &again);
    act(dismissTitle());
    askToClose(w);
    ASSERT_EQ(program_->waitFor(8s), std::optional<int>(0))
        << "an unchanged loaded picture's window did not close: " << readFileBytes(again.file("output.txt"));
    EXPECT_EQ(screen(&again), drawn);
}

TEST_P(TheCloseQuestion, ASigtermWhileItIsAskedKeepsThePictureAndEndsWith143)
{
    const FoundWindow w = start();
    act(dismissTitle() + drawBox(w));
    askToClose(w);
    ASSERT_TRUE(questionShows(w));
    program_->sendSignal(SIGTERM);
    ASSERT_EQ(program_->waitFor(8s), std::optional<int>(143));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.file("kept")))
        kept += entry.path().extension() == ".pic" && whitePixels(readFileBytes(entry.path()).substr(7)) > 0;
    EXPECT_EQ(kept, 1) << "the drawn picture was not kept";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TheCloseQuestion,
                         ::testing::Values(WindowManager::None, WindowManager::Matchbox, WindowManager::Openbox),
                         [](const auto& info) {
                             switch (info.param) {
                             case WindowManager::Matchbox: return std::string("Matchbox");
                             case WindowManager::Openbox: return std::string("Openbox");
                             case WindowManager::None: break;
                             }
                             return std::string("NoWindowManager");
                         });

}  // namespace
