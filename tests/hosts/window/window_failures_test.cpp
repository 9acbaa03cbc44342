// What the window's run does when the system under it fails: the window destroyed or its
// connection killed from outside, or the X server gone, ends the run with status 1 and the
// picture kept; an X request on a window that is gone is no failure at all; with no sound device
// the run is silent and ends as usual. They skip where the machine lacks Xvfb or xdotool.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/window/x_errors.h"
#include "tests/hosts/window/window_session.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"

namespace {

using namespace std::chrono_literals;

class WhenTheSystemFails : public WindowSession {
protected:
    // A box drawn with the first tool, and the picture it makes as the headless program draws it.
    static std::string drawBox(const FoundWindow& w)
    {
        return move(w, 100, 30) + " mousedown 1 sleep 0.2" + move(w, 200, 60) + " mouseup 1 sleep 0.6";
    }
    static std::string boxPicture()
    {
        return pictureFileOf(runZel(::dismissTitle + "move 100 30\ndown left\nmove 200 60\nup\nhold 1\n").screen);
    }
};

TEST_F(WhenTheSystemFails, AWindowEndedFromOutsideOrALostDisplayEndsTheRunWithThePictureKept)
{
    struct Case {
        const char* what;
        std::optional<OutsideEnd> outside;  // none: the X server goes away
        std::string said;
    };
    const std::vector<Case> cases = {
        {"another client destroys the window", OutsideEnd::DestroyWindow,
         "zel: the window was destroyed by another program"},
        {"the window manager kills the connection", OutsideEnd::KillClient,
         "zel: the connection to the X display was lost"},
        {"the X server goes away", std::nullopt, "zel: the connection to the X display was lost"},
    };
    const std::string expected = boxPicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!display_) display_.emplace(xFolder_, manager_);
        ASSERT_TRUE(display_->ready());
        TempFolder folder;
        const FoundWindow w = start({}, &folder);
        act(dismissTitle() + drawBox(w));
        if (c.outside) ASSERT_TRUE(endFromOutside(std::strtoul(w.id.c_str(), nullptr, 10), *c.outside));
        else display_->endServer();
        const std::optional<int> status = program_->waitFor(8s);
        const std::string output = readFileBytes(folder.file("output.txt"));
        EXPECT_EQ(status, std::optional<int>(1)) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
        const std::string kept = readFileBytes(folder.file("kept/zel-" + std::to_string(program_->pid()) + ".pic"));
        EXPECT_TRUE(kept == expected) << "the kept picture (" << kept.size() << " bytes) is not the one drawn";
        program_.reset();
        display_.reset();
    }
}

// Without a sound card or server: SDL's device drivers, and the sound servers the program tries
// by itself. The quit's tune plays on the clock that needs no device, and the close box of a
// blank picture ends the run at once; either way with status 0.
TEST_F(WhenTheSystemFails, WithoutASoundDeviceTheRunIsSilentAndEndsAsUsual)
{
    for (const char* driver : {"dsp", "alsa", ""}) {
        for (const bool closeBox : {false, true}) {
            SCOPED_TRACE(std::string("driver \"") + driver + (closeBox ? "\", close box" : "\", Esc"));
            if (*driver) setenv("SDL_AUDIODRIVER", driver, 1);
            else unsetenv("SDL_AUDIODRIVER");
            TempFolder folder;
            const FoundWindow w = start({}, &folder);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            act(dismissTitle());
            if (closeBox) askToClose(w);
            else act("key Escape");
            const std::optional<int> status = program_->waitFor(8s);
            const std::string output = readFileBytes(folder.file("output.txt"));
            EXPECT_EQ(status, std::optional<int>(0)) << output;
            EXPECT_NE(output.find("zel: no sound ("), std::string::npos) << output;
            program_.reset();
        }
    }
}

// As in the program: the watch first, then SDL's video, which puts its own handler over it.
TEST_F(WhenTheSystemFails, XRequestsOnAGoneWindowPassUnsaidAndOtherErrorsAreSaidOnceWhileTheRunGoesOn)
{
    installOwnXErrorHandler();
    {
        const XErrorWatch watch([] { ADD_FAILURE() << "the display was taken for lost"; });
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        unsetenv("SDL_VIDEODRIVER");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(sendFailingRequests(FailingRequests::OnGoneWindow));
        const std::string goneSaid = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(sendFailingRequests(FailingRequests::BadValueTwice));
        const std::string otherSaid = testing::internal::GetCapturedStderr();
        SDL_Quit();
        EXPECT_EQ(goneSaid, "");
        EXPECT_EQ(otherSaid.rfind("zel: the X server refused a request (BadValue", 0), 0u) << otherSaid;
        EXPECT_EQ(otherSaid.find('\n'), otherSaid.size() - 1) << "said more than once: " << otherSaid;
    }
    EXPECT_TRUE(ownXErrorHandlerInstalled()) << "the handler found was not put back";
}

}  // namespace
