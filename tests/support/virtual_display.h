// The program's window on a virtual X display, driven as a person drives it: an Xvfb server of
// the test's own (optionally with a small window manager), child processes ended when they go,
// the window found by xdotool and where a screen pixel lies in it. Tests skip where the machine
// lacks Xvfb or xdotool (missingWindowTools says which), but fail under CI (see noDisplay).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "hosts/screen/status_band.h"
#include "tests/support/zel_run.h"

bool commandExists(const std::string& name);
// Standard output of a shell command.
std::string outputOf(const std::string& command);
// The reasons a machine cannot run the window tests, or "" when it can.
std::string missingWindowTools();
// The reason a window test cannot have its display, for GTEST_SKIP; under CI (CI=true), where
// scripts/install-deps has installed every package, it is also recorded as a failure, so that a
// display that does not start can never pass as a skip.
std::string noDisplay(const std::string& reason);

// A child process of the test, ended (SIGTERM) and reaped when the object goes if still running.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& folder, const std::string& outputPath,
          int passedDescriptor = -1);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status once the child has ended within `limit`, or nothing.
    std::optional<int> waitFor(std::chrono::milliseconds limit);
    void sendSignal(int number) const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
    std::optional<int> status_;
};

enum class WindowManager { None, Matchbox, Openbox };
// The window manager's program, or "" for none.
std::string windowManagerCommand(WindowManager manager);

// An Xvfb server of 1600 x 1200 on the display number it chooses; DISPLAY names it while the
// object lives. With a window manager, that manager runs on it.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const TempFolder& folder, WindowManager manager = WindowManager::None);
    ~VirtualDisplay();
    bool ready() const { return !name_.empty(); }
    // The server ends at once (SIGKILL), as when it crashes; its clients lose their connection.
    void endServer();
    // The colour (0xRRGGBB) of a pixel of the root window as the server's framebuffer holds it.
    std::uint32_t rootPixel(int x, int y) const;
    // The same for a rectangle, row by row.
    std::vector<std::uint32_t> rootPixels(int left, int top, int width, int height) const;

private:
    std::string framebuffer_;
    std::optional<Child> server_;
    std::optional<Child> manager_;
    std::string name_;
};

// The program's window as xdotool finds it, and where a screen pixel's centre lies in it (above
// the status band when the window has no title bar).
struct FoundWindow {
    std::string id;
    int width = 0;
    int height = 0;
    int left = 0;  // on the root window
    int top = 0;
    StatusPlace statusPlace = StatusPlace::TitleBar;

    std::string at(int x, int y) const;
    // The same on the root window.
    std::pair<int, int> onRoot(int x, int y) const;
};

// The program's first visible window (of class "zel"), once it has a size; with a process id, only
// a window of that process (not one of a program just ended that the server has not yet removed).
std::optional<FoundWindow> waitForWindow(std::chrono::milliseconds limit, pid_t pid = 0);

// Starts the program (args, in `folder`, its output to outputPath) into `program` and waits up to
// `limit` for its window. Now and then, with the machine loaded by parallel tests, SDL cannot
// connect to a virtual display that has just answered another client: the program is then
// started once more.
std::optional<FoundWindow> startWindowed(std::optional<Child>& program, const std::vector<std::string>& args,
                                         const std::string& folder, const std::string& outputPath,
                                         std::chrono::milliseconds limit);
