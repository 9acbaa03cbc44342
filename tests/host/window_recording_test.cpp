// Recordings made by the window host, replayed headless: under a virtual X display (Xvfb), first
// with the window playing a script, then with input injected into the window by xdotool. Both
// skip with a message where the machine lacks the tools or the program lacks the window.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

using namespace std::chrono_literals;

bool commandExists(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command.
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

// A child process of the test, ended (SIGTERM) and reaped when the object goes if still running.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& folder, const std::string& outputPath,
          int passedDescriptor = -1)
        : pid_(startProcess(args, folder, outputPath, passedDescriptor))
    {
    }
    ~Child()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status once the child has ended within `limit`, or nothing.
    std::optional<int> waitFor(std::chrono::milliseconds limit)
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

private:
    pid_t pid_;
    std::optional<int> status_;
};

// An Xvfb server of the test's own, on the display number it chooses; DISPLAY names it while the
// object lives.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const TempFolder& folder)
    {
        int numberPipe[2];
        if (pipe(numberPipe) != 0) return;
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten",
                                                 "tcp"},
                        folder.path(), folder.file("xvfb.txt"), numberPipe[1]);
        close(numberPipe[1]);
        std::string number;
        pollfd wait{numberPipe[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&wait, 1, 10'000) > 0) {
            char c = 0;
            if (read(numberPipe[0], &c, 1) != 1) break;
            number += c;
        }
        close(numberPipe[0]);
        if (number.find('\n') == std::string::npos) return;
        name_ = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", name_.c_str(), 1);
    }
    ~VirtualDisplay()
    {
        if (!name_.empty()) unsetenv("DISPLAY");
    }
    bool ready() const { return !name_.empty(); }

private:
    std::optional<Child> server_;
    std::string name_;
};

// The reasons a machine cannot run these tests, or "" when it can.
std::string missingTools()
{
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (!commandExists(tool)) return std::string(tool) + " is not installed (Debian's xvfb and xdotool packages provide them)";
    }
    return "";
}

bool programHasWindow()
{
    TempFolder folder;
    writeFileBytes(folder.file("empty.txt"), "");
    return runZelWith({"--script", folder.file("empty.txt")}).output.find("window module") == std::string::npos;
}

const std::string windowSession = dismissTitle + chooseTool(2) + "move 100 40\ndown left\nmove 180 90\nhold 2\nup\n" +
                                  chooseTool(5) + "move 400 100\ndown left\nmove 410 110\nhold 4\nmove 430 90\nup\n" +
                                  chooseTool(6) + "move 300 150\ndown left\nmove 330 160\nmove 360 140\nup\n" +
                                  "key U\nhold 2\nkey U\n" + chooseTool(9) + "move 520 60\ndown left\nmove 560 70\nup\n";

class WindowRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = missingTools();
        if (!missing.empty()) GTEST_SKIP() << "no virtual display to record a window on: " << missing;
        if (!programHasWindow()) GTEST_SKIP() << "this build of the program has no window host";
        display_.emplace(xFolder_);
        if (!display_->ready()) GTEST_SKIP() << "Xvfb did not start: " << readFileBytes(xFolder_.file("xvfb.txt"));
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

// The program's window as xdotool finds it, and where a screen pixel's centre lies in it.
struct FoundWindow {
    std::string id;
    int width = 0;
    int height = 0;

    std::string at(int x, int y) const
    {
        return std::to_string((2 * x + 1) * width / (2 * screenWidth)) + " " +
               std::to_string((2 * y + 1) * height / (2 * screenHeight));
    }
};

std::optional<FoundWindow> waitForWindow(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        const std::string ids = outputOf("xdotool search --onlyvisible --name '^ZEL$' 2>/dev/null");
        if (!ids.empty()) {
            FoundWindow window{ids.substr(0, ids.find('\n'))};
            const std::string shape = outputOf("xdotool getwindowgeometry --shell " + window.id);
            const auto number = [&](const std::string& key) {
                const auto at = shape.find(key + "=");
                return at == std::string::npos ? 0 : std::atoi(shape.c_str() + at + key.size() + 1);
            };
            window.width = number("WIDTH");
            window.height = number("HEIGHT");
            if (window.width > 0 && window.height > 0) return window;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// The input a person gives: the title dismissed, a filled box and a free-hand stroke drawn, one
// undone and drawn again, the picture saved, Esc. Pauses let the program's polls see each step.
std::string injectedSession(const FoundWindow& w)
{
    auto move = [&](int x, int y) { return " mousemove --window " + w.id + " " + w.at(x, y) + " sleep 0.05"; };
    auto menu = [&](int tool) { return move(400, 10 * (tool - 1) + 5) + " mousedown 3 sleep 0.2 mouseup 3 sleep 0.2"; };
    std::string steps = move(320, 100) + " sleep 0.5 key space sleep 0.3 key space sleep 0.3 key space sleep 0.5";
    steps += menu(2) + move(100, 40) + " mousedown 1 sleep 0.1" + move(150, 60) + move(200, 90) + " mouseup 1 sleep 0.2";
    steps += menu(6) + move(300, 150) + " mousedown 1 sleep 0.1" + move(330, 160) + move(360, 140) + move(380, 170) +
             " mouseup 1 sleep 0.2";
    steps += " key u sleep 0.3" + menu(6) + move(310, 120) + " mousedown 1 sleep 0.1" + move(340, 100) + " mouseup 1 sleep 0.2";
    steps += menu(20) + move(320, 100) + " click 1 sleep 0.4";
    // "type" takes the rest of its command line as the text.
    return "xdotool" + steps + " && xdotool type art.pic && xdotool sleep 0.2 key Return sleep 0.3 key n sleep 0.5";
}

TEST_F(WindowRecording, InputInjectedIntoTheWindowReplaysHeadlessToTheSameSavedPictureAndTones)
{
    TempFolder folder;
    Child program({ZEL_BINARY, "--record", "recorded.txt", "--tone-log", "window-tones.txt"}, folder.path(),
                  folder.file("output.txt"));
    const std::optional<FoundWindow> window = waitForWindow(10s);
    ASSERT_TRUE(window) << "the window did not appear: " << readFileBytes(folder.file("output.txt"));
    ASSERT_EQ(std::system(injectedSession(*window).c_str()), 0);
    std::optional<int> status;
    for (int attempt = 0; attempt < 3 && !status; ++attempt) {
        ASSERT_EQ(std::system("xdotool key Escape"), 0);
        status = program.waitFor(5s);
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

}  // namespace
