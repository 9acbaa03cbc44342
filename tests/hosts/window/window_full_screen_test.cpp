// Full screen as a person meets it, with no window manager, with matchbox and with openbox: the
// window covers the display exactly, every row of the screen is in reach of the pointer, and the
// window goes back to where it was, toggle after toggle. Each leaves screenshots of the display
// in full screen and after it in the build's screenshots folder, to be looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/hosts/window/window_session.h"

namespace {

using namespace std::chrono_literals;

std::string described(const RootPlace& place)
{
    return std::to_string(place.width) + "x" + std::to_string(place.height) + " at (" + std::to_string(place.left) +
           ", " + std::to_string(place.top) + ")";
}

class FullScreen : public WindowSession, public ::testing::WithParamInterface<WindowManager> {
protected:
    void SetUp() override
    {
        manager_ = GetParam();
        WindowSession::SetUp();
    }
    std::string screenshot(const std::string& what) const
    {
        const std::string folder = std::string(ZEL_BUILD_DIR) + "/screenshots";
        std::filesystem::create_directories(folder);
        const std::string manager = windowManagerCommand(manager_);
        return folder + "/" + what + "-" + (manager.empty() ? "no-window-manager" : manager) + ".png";
    }
    // Where the window lies once it is `expected`, or after a few seconds where it lies then.
    static std::string placeOf(const FoundWindow& w, const std::string& expected)
    {
        std::string place;
        for (int tries = 0; tries < 60 && place != expected; ++tries) {
            std::this_thread::sleep_for(50ms);
            place = described(placeOnRoot(std::strtoul(w.id.c_str(), nullptr, 10)).value_or(RootPlace{}));
        }
        return place;
    }
};

TEST_P(FullScreen, CoversTheDisplayExactlyWithEveryRowInReachAndGoesBackToTheSamePlace)
{
    FoundWindow w = start();
    act(dismissTitle());
    const std::string windowed = described(placeOnRoot(std::strtoul(w.id.c_str(), nullptr, 10)).value_or(RootPlace{}));
    for (int round = 0; round < 2; ++round) {
        act("key F11");
        ASSERT_EQ(placeOf(w, "1600x1200 at (0, 0)"), "1600x1200 at (0, 0)") << "round " << round;
        act("sleep 0.3");
        FoundWindow full = w;
        full.left = full.top = 0;
        full.width = 1600;
        full.height = 1200;
        full.statusPlace = StatusPlace::Band;
        if (round == 0) {
            // From the display's top edge and from below the picture's bottom row: the pointer
            // reaches the program's first row (1) and the last (199).
            act("mousemove 300 0 sleep 0.1 mousedown 1 sleep 0.25" + move(full, 320, 10) + " mouseup 1 sleep 0.3");
            act(move(full, 500, 190) + " mousedown 1 sleep 0.25 mousemove 1000 1199 sleep 0.25 mouseup 1 sleep 0.4");
            EXPECT_TRUE(saveRootScreenshot(screenshot("full-screen")));
        }
        act("key F11");
        EXPECT_EQ(placeOf(w, windowed), windowed) << "round " << round << " did not go back";
        act("sleep 0.3");
    }
    EXPECT_TRUE(saveRootScreenshot(screenshot("after-full-screen")));
    ASSERT_EQ(quit(w), std::optional<int>(0));
    const std::string picture = screen();
    // The boxes span columns 116 to 320 and 401 to 500 (root x 300 and 1000 in the picture's
    // 1573 pixels from x 13).
    EXPECT_TRUE(pixelOf(picture, 200, 1)) << "the display's top edge does not reach the screen's first row";
    EXPECT_TRUE(pixelOf(picture, 450, 199)) << "below the picture does not reach the screen's last row";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FullScreen,
                         ::testing::Values(WindowManager::None, WindowManager::Matchbox, WindowManager::Openbox),
                         [](const auto& info) {
                             const std::string command = windowManagerCommand(info.param);
                             return command.empty()        ? std::string("NoWindowManager")
                                    : command == "openbox" ? std::string("Openbox")
                                                           : std::string("Matchbox");
                         });

}  // namespace
