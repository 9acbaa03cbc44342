#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "hosts/window/window_host.h"
#include "tests/support/zel_run.h"

namespace {

// The window host on SDL's drivers that need no display or sound card.
class WindowHostWithoutDevices : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override
    {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
};

TEST(WindowHostUnavailable, WithoutADisplayItSaysSoAndSuggestsTheHeadlessHost)
{
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    try {
        makeWindowHost(std::nullopt, {});
        ADD_FAILURE() << "a window host opened without a display";
    } catch (const HostUnavailable& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("cannot open a window"), std::string::npos) << message;
        EXPECT_NE(message.find("--headless --script"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

TEST_F(WindowHostWithoutDevices, PlaysAScriptByTheSameRules)
{
    TempFolder folder;
    const std::string dump = folder.file("screen.bin");
    auto host = makeWindowHost(parseScript("move 700 5\ndown left\nkey a\nup\ndump " + dump + "\n", "s.txt"), {});
    DisplayMemory memory{};
    memory[100] = 0x3c;
    host->enterGraphics(memory);
    host->setMouseVerticalRange(10, 199);
    const HostMouse first = host->readMouse();
    EXPECT_EQ((std::vector<int>{first.x, first.y, first.buttons}), (std::vector<int>{639, 10, 0}));
    EXPECT_EQ(host->readMouse().buttons, 1);
    EXPECT_EQ(host->readMouse().buttons, 0);  // the key went into the keyboard buffer
    EXPECT_EQ(host->readKey(), "a");
    try {
        host->readKey();
        ADD_FAILURE() << "the run went on after the last event";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    const std::string bytes = readFileBytes(dump);
    ASSERT_EQ(bytes.size(), 16384u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[100]), 0x3c);
}

class CountedSource : public ToneSource {
public:
    std::atomic<int> left{3};
    bool takeToneEntry(ToneEntry& entry) override
    {
        if (left.load() == 0) return false;
        --left;
        entry = {440, 3};
        return true;
    }
};

TEST_F(WindowHostWithoutDevices, WaitingForThePlayerReturnsOnceItTookAnEntry)
{
    CountedSource source;
    {
        auto host = makeWindowHost(std::nullopt, {});
        host->attachToneSource(source);
        host->waitForPlayer();
        EXPECT_LE(source.left.load(), 2);
        while (source.left.load() > 0) host->waitForPlayer();
        host->waitForPlayer();  // an empty queue does not hold the program
    }
    EXPECT_EQ(source.left.load(), 0);
}

TEST_F(WindowHostWithoutDevices, HandsOverDroppedFilesOneAtATimeInOrder)
{
    auto host = makeWindowHost(std::nullopt, {});
    for (const char* path : {"/tmp/first.pic", "/tmp/second.png"}) {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(path);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    EXPECT_EQ(host->takeDroppedFile(), "");
    host->readMouse();
    EXPECT_EQ(host->takeDroppedFile(), "/tmp/first.pic");
    EXPECT_EQ(host->takeDroppedFile(), "/tmp/second.png");
    EXPECT_EQ(host->takeDroppedFile(), "");
}

}  // namespace
