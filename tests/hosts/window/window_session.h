// A session of the program's window as a person has it, for the window tests: a virtual X display
// of the test's own (with the window manager the test chooses), the program started in a folder
// of the test's own with its screen dump and tone log there, and xdotool's steps aimed at screen
// pixels of the window. The tests skip where the machine lacks Xvfb, xdotool or the manager.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/hosts/window/x_window.h"
#include "tests/support/virtual_display.h"
#include "tests/support/zel_run.h"

bool pixelOf(const std::string& screen, int x, int y);
int whitePixels(const std::string& screen);

class WindowSession : public ::testing::Test {
protected:
    void SetUp() override;

    // Starts the program in `folder` (the test's own by default) with the screen dump, tone log
    // and recovery folder there, waits for its window and for the title.
    FoundWindow start(std::vector<std::string> args = {}, const TempFolder* folder = nullptr);

    // xdotool's commands.
    static void act(const std::string& steps);
    static std::string move(const FoundWindow& w, int x, int y);
    static std::string menu(const FoundWindow& w, int tool);
    static std::string dismissTitle() { return " key space sleep 0.6"; }
    // The close box, as a window manager sends it, and a moment for the window to answer.
    static void askToClose(const FoundWindow& w);

    // The close box answered Yes: the run ends at once, without the wipe of Esc, so the screen
    // dump shows the picture. The run's status.
    std::optional<int> quit(const FoundWindow& w);
    std::string screen(const TempFolder* folder = nullptr) const;
    // The colour of a screen pixel's centre as the display shows it.
    std::uint32_t shownPixel(const FoundWindow& w, int x, int y) const;

    WindowManager manager_ = WindowManager::None;
    TempFolder xFolder_;
    TempFolder folder_;
    std::optional<VirtualDisplay> display_;
    std::optional<Child> program_;
};
