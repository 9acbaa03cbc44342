#include "tests/hosts/window/window_session.h"

#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

bool pixelOf(const std::string& screen, int x, int y)
{
    const std::size_t at = static_cast<std::size_t>(rowOffset(y)) + static_cast<std::size_t>(x / 8);
    return static_cast<unsigned char>(screen.at(at)) & (0x80 >> (x % 8));
}

int whitePixels(const std::string& screen)
{
    int count = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) count += pixelOf(screen, x, y);
    return count;
}

void WindowSession::SetUp()
{
    // The window tests that do not listen use SDL's sound driver that needs no device, which
    // opens at once and says nothing; the sound-less paths have tests of their own.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string missing = missingWindowTools();
    if (!missing.empty()) GTEST_SKIP() << noDisplay("no virtual display: " + missing);
    const std::string manager = windowManagerCommand(manager_);
    if (!manager.empty() && !commandExists(manager)) GTEST_SKIP() << noDisplay(manager + " is not installed");
    display_.emplace(xFolder_, manager_);
    if (!display_->ready())
        GTEST_SKIP() << noDisplay("Xvfb did not start: " + readFileBytes(xFolder_.file("xvfb.txt")));
}

FoundWindow WindowSession::start(std::vector<std::string> args, const TempFolder* folder)
{
    const TempFolder& in = folder ? *folder : folder_;
    args.insert(args.begin(),
                {ZEL_BINARY, "--dump-screen", "screen.bin", "--tone-log", "tones.txt", "--recovery-dir", "kept"});
    // A machine loaded by parallel suites may take a while to show a window.
    const std::optional<FoundWindow> window = startWindowed(program_, args, in.path(), in.file("output.txt"), 20s);
    if (!window) ADD_FAILURE() << "the window did not appear: " << readFileBytes(in.file("output.txt"));
    std::this_thread::sleep_for(400ms);
    if (!window) return FoundWindow{};
    FoundWindow found = *window;
    // xdotool gives the frame's place under some window managers: the window's own is wanted.
    if (const std::optional<RootPlace> place = placeOnRoot(std::strtoul(found.id.c_str(), nullptr, 10))) {
        found.left = place->left;
        found.top = place->top;
    }
    found.statusPlace = manager_ == WindowManager::None ? StatusPlace::Band : StatusPlace::TitleBar;
    return found;
}

void WindowSession::act(const std::string& steps) { ASSERT_EQ(std::system(("xdotool " + steps).c_str()), 0) << steps; }

std::string WindowSession::move(const FoundWindow& w, int x, int y)
{
    return " mousemove --window " + w.id + " " + w.at(x, y) + " sleep 0.05";
}

std::string WindowSession::menu(const FoundWindow& w, int tool)
{
    return move(w, 400, 10 * (tool - 1) + 5) + " mousedown 3 sleep 0.2 mouseup 3 sleep 0.2";
}

void WindowSession::askToClose(const FoundWindow& w)
{
    ASSERT_TRUE(askWindowToClose(std::strtoul(w.id.c_str(), nullptr, 10)));
    std::this_thread::sleep_for(300ms);
}

std::optional<int> WindowSession::quit(const FoundWindow& w)
{
    askToClose(w);
    std::system("xdotool key y");
    const std::optional<int> status = program_->waitFor(8s);
    if (status != 0) ADD_FAILURE() << "the program said: " << readFileBytes(folder_.file("output.txt"));
    return status;
}

std::string WindowSession::screen(const TempFolder* folder) const
{
    return readFileBytes((folder ? *folder : folder_).file("screen.bin"));
}

std::uint32_t WindowSession::shownPixel(const FoundWindow& w, int x, int y) const
{
    const auto [rootX, rootY] = w.onRoot(x, y);
    return display_->rootPixel(rootX, rootY);
}
