#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string_view>
#include <thread>

using namespace std::chrono_literals;

bool commandExists(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string outputOf(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

std::string missingWindowTools()
{
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (!commandExists(tool))
            return std::string(tool) + " is not installed (Debian's xvfb and xdotool packages provide them)";
    }
    return "";
}

std::string noDisplay(const std::string& reason)
{
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string_view(ci) == "true") ADD_FAILURE() << "under CI the display must start: " << reason;
    return reason;
}

Child::Child(const std::vector<std::string>& args, const std::string& folder, const std::string& outputPath,
             int passedDescriptor)
    : pid_(startProcess(args, folder, outputPath, passedDescriptor))
{
}

Child::~Child()
{
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void Child::sendSignal(int number) const
{
    if (pid_ > 0 && !status_) kill(pid_, number);
}

std::optional<int> Child::waitFor(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!status_ && std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else {
            std::this_thread::sleep_for(10ms);
        }
    }
    return status_;
}

// A display number of its own: a server that ends removes its socket's file by name, so a new
// server on a number just given up by a test running beside this one may lose its socket to the
// old one. Numbers are drawn at random from a wide range, skipping those with a lock file.
int freshDisplayNumber()
{
    static std::mt19937 draw(static_cast<unsigned>(getpid()) * 2654435761u ^
                             static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (;;) {
        const int number = std::uniform_int_distribution<int>(200, 30000)(draw);
        if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) != 0) return number;
    }
}

VirtualDisplay::VirtualDisplay(const TempFolder& folder, WindowManager manager)
{
    framebuffer_ = folder.file("Xvfb_screen0");
    for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
        int numberPipe[2];
        if (pipe(numberPipe) != 0) return;
        const std::string display = ":" + std::to_string(freshDisplayNumber());
        server_.reset();
        server_.emplace(std::vector<std::string>{"Xvfb", display, "-displayfd", "3", "-screen", "0", "1600x1200x24",
                                                 "-nolisten", "tcp", "-fbdir", folder.path()},
                        folder.path(), folder.file("xvfb.txt"), numberPipe[1]);
        close(numberPipe[1]);
        // The server writes its number once it accepts clients, or closes the pipe when it fails.
        std::string number;
        pollfd wait{numberPipe[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&wait, 1, 10'000) > 0) {
            char c = 0;
            if (read(numberPipe[0], &c, 1) != 1) break;
            number += c;
        }
        close(numberPipe[0]);
        if (number.find('\n') == std::string::npos) continue;
        setenv("DISPLAY", display.c_str(), 1);
        if (std::system("xdotool getmouselocation >/dev/null 2>&1") == 0) name_ = display;
        else unsetenv("DISPLAY");
    }
    if (name_.empty()) return;
    if (manager == WindowManager::Matchbox) {
        manager_.emplace(std::vector<std::string>{"matchbox-window-manager", "-use_titlebar", "yes"}, folder.path(),
                         folder.file("window-manager.txt"));
        std::this_thread::sleep_for(300ms);
    } else if (manager == WindowManager::Openbox) {
        // A configuration of its own in the test's folder: none of the machine's autostart.
        manager_.emplace(std::vector<std::string>{"env", "XDG_CONFIG_HOME=" + folder.file("config"),
                                                  "XDG_CONFIG_DIRS=" + folder.file("config"), "openbox"},
                         folder.path(), folder.file("window-manager.txt"));
        std::this_thread::sleep_for(500ms);
    }
}

std::string windowManagerCommand(WindowManager manager)
{
    switch (manager) {
    case WindowManager::Matchbox: return "matchbox-window-manager";
    case WindowManager::Openbox: return "openbox";
    case WindowManager::None: break;
    }
    return "";
}

VirtualDisplay::~VirtualDisplay()
{
    manager_.reset();
    if (!name_.empty()) unsetenv("DISPLAY");
}

void VirtualDisplay::endServer()
{
    if (!server_) return;
    server_->sendSignal(SIGKILL);
    server_->waitFor(10s);
}

std::uint32_t VirtualDisplay::rootPixel(int x, int y) const { return rootPixels(x, y, 1, 1).at(0); }

std::vector<std::uint32_t> VirtualDisplay::rootPixels(int left, int top, int width, int height) const
{
    // An XWD file: a header of big-endian words (its size first, the bytes of a line at 48, the
    // colour count at 76), the colour table, then 32-bit pixels.
    const std::string image = readFileBytes(framebuffer_);
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(image.at(at + i));
        return value;
    };
    const std::size_t pixels = word(0) + word(76) * 12;
    std::vector<std::uint32_t> area;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const std::size_t at = pixels + static_cast<std::size_t>(y) * word(48) + 4 * static_cast<std::size_t>(x);
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < 3; ++i)
                pixel |= static_cast<std::uint32_t>(static_cast<unsigned char>(image.at(at + i))) << (8 * i);
            area.push_back(pixel);
        }
    return area;
}

std::string FoundWindow::at(int x, int y) const
{
    const OutputRect picture = layOutOutput(width, height, statusPlace).picture;
    return std::to_string(outputXOf(picture, x)) + " " + std::to_string(outputYOf(picture, y));
}

std::pair<int, int> FoundWindow::onRoot(int x, int y) const
{
    const OutputRect picture = layOutOutput(width, height, statusPlace).picture;
    return {left + outputXOf(picture, x), top + outputYOf(picture, y)};
}

std::optional<FoundWindow> waitForWindow(std::chrono::milliseconds limit, pid_t pid)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    const std::string ofProcess = pid > 0 ? " --pid " + std::to_string(pid) : "";
    while (std::chrono::steady_clock::now() < until) {
        const std::string ids = outputOf("xdotool search --onlyvisible" + ofProcess + " --class '^zel$' 2>/dev/null");
        if (!ids.empty()) {
            FoundWindow window{ids.substr(0, ids.find('\n'))};
            const std::string shape = outputOf("xdotool getwindowgeometry --shell " + window.id);
            const auto number = [&](const std::string& key) {
                const auto at = shape.find(key + "=");
                return at == std::string::npos ? 0 : std::atoi(shape.c_str() + at + key.size() + 1);
            };
            window.width = number("WIDTH");
            window.height = number("HEIGHT");
            window.left = number("X");
            window.top = number("Y");
            if (window.width > 0 && window.height > 0) return window;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

std::optional<FoundWindow> startWindowed(std::optional<Child>& program, const std::vector<std::string>& args,
                                         const std::string& folder, const std::string& outputPath,
                                         std::chrono::milliseconds limit)
{
    program.emplace(args, folder, outputPath);
    std::optional<FoundWindow> window = waitForWindow(limit, program->pid());
    const std::string output = readFileBytes(outputPath);
    if (!window && output.find("cannot open a window") != std::string::npos) {
        std::cerr << "starting the program again after: " << output;
        program.emplace(args, folder, outputPath);
        window = waitForWindow(limit, program->pid());
    }
    return window;
}
