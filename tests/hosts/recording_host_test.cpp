#include <gtest/gtest.h>

#include <sstream>
#include <variant>

#include "hosts/key_names.h"
#include "hosts/recording_host.h"
#include "hosts/script.h"
#include "hosts/script_player.h"
#include "tests/support/fake_host.h"
#include "tests/support/zel_run.h"

// Found by argument lookup, so they stand beside HostMouse; static keeps them to this file.
static bool operator==(const HostMouse& a, const HostMouse& b)
{
    return a.x == b.x && a.y == b.y && a.buttons == b.buttons;
}

static std::ostream& operator<<(std::ostream& os, const HostMouse& m)
{
    return os << "(" << m.x << ", " << m.y << ", buttons " << m.buttons << ")";
}

namespace {

struct Poll {};
struct KeyRead {};
using Read = std::variant<Poll, KeyRead>;

// The program's side: the same calls in the same order, answered by any host.
struct Seen {
    std::vector<HostMouse> polls;
    std::vector<std::string> keys;
};

Seen readThrough(Host& host, const std::vector<Read>& reads)
{
    Seen seen;
    host.setMousePosition(320, 100);
    host.setMouseVerticalRange(1, 199);
    for (const Read& read : reads) {
        if (std::holds_alternative<Poll>(read)) seen.polls.push_back(host.readMouse());
        else seen.keys.push_back(host.readKey());
    }
    return seen;
}

class PlayerHost final : public FakeHost {
public:
    explicit PlayerHost(Script script) : player_(std::move(script)) {}
    HostMouse readMouse() override { return player_.pollMouse(); }
    std::string readKey() override { return player_.readKey(); }
    void setMousePosition(int x, int y) override { player_.setMousePosition(x, y); }
    void setMouseVerticalRange(int minY, int maxY) override { player_.setMouseVerticalRange(minY, maxY); }

private:
    ScriptPlayer player_;
};

std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFileBytes(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A session of a real window's kind: changes of position and buttons in one poll, a press and a
// release of two buttons together, keys between polls. The program sees every poll as the window
// gave it, and the script gives the same polls again.
TEST(RecordingHost, RecordsEachPollAsOneEventSoThatTheScriptReplaysTheSameReads)
{
    TempFolder folder;
    const std::string path = folder.file("session.txt");
    auto inner = std::make_unique<FakeHost>();
    const std::vector<HostMouse> samples{{320, 100, 0}, {330, 110, 0}, {330, 110, 0}, {340, 120, 1}, {340, 120, 3},
                                         {340, 120, 0}, {350, 5, 2},   {350, 5, 1},   {350, 5, 0}};
    inner->mouseSamples.assign(samples.begin(), samples.end());
    inner->keys = {"", "a", " ", std::string("\0\x44", 2), "\x1b"};
    const std::vector<Read> reads{Poll{},    Poll{}, KeyRead{}, Poll{}, KeyRead{}, Poll{}, Poll{}, Poll{},   Poll{},
                                  KeyRead{}, Poll{}, Poll{},    Poll{}, KeyRead{}, Poll{}, Poll{}, KeyRead{}};
    RecordingHost recorder(std::move(inner), path);
    const Seen recorded = readThrough(recorder, reads);
    ASSERT_TRUE(recorder.finish());

    EXPECT_EQ(fileLines(path),
              (std::vector<std::string>{"hold 1", "move 330 110", "hold 1", "key a", "move 340 120 down left",
                                        "down right", "up", "move 350 5 down right", "key Space", "up right down left",
                                        "up", "hold 1", "key F10", "hold 2", "key Esc"}));
    std::vector<HostMouse> given = samples;
    given.resize(12, samples.back());
    EXPECT_EQ(recorded.polls, given) << "the recording changed what the program saw";

    PlayerHost replay(readScriptFile(path));
    const Seen replayed = readThrough(replay, reads);
    EXPECT_EQ(replayed.polls, recorded.polls);
    EXPECT_EQ(replayed.keys, recorded.keys);
    EXPECT_THROW(replay.readMouse(), ProgramExit);
}

TEST(RecordingHost, MousePlacedByTheProgramIsNoChangeAtTheNextPoll)
{
    TempFolder folder;
    const std::string path = folder.file("placed.txt");
    auto inner = std::make_unique<FakeHost>();
    FakeHost& fake = *inner;
    RecordingHost recorder(std::move(inner), path);
    fake.mouseSamples = {{100, 50, 0}};
    recorder.readMouse();
    recorder.setMousePosition(200, 80);
    EXPECT_EQ(recorder.readMouse(), (HostMouse{200, 80, 0}));
    ASSERT_TRUE(recorder.finish());
    EXPECT_EQ(fileLines(path), (std::vector<std::string>{"move 100 50", "hold 1"}));
}

// Every key the keyboard read can give has a line that the script reads back as the same key.
TEST(RecordingHost, EveryKeyLineReadsBackAsTheSameKey)
{
    std::vector<std::string> keys;
    for (const NamedKey& named : namedKeys()) keys.emplace_back(named.code);
    for (int byte = 0; byte < 256; ++byte) {
        keys.emplace_back(1, static_cast<char>(byte));
        keys.push_back(std::string(1, '\0') + static_cast<char>(byte));
    }
    for (const std::string& key : keys) {
        const std::vector<ScriptEvent> events = allEvents(parseScript(keyLine(key) + "\n", "keys"));
        ASSERT_EQ(events.size(), 1u) << keyLine(key);
        EXPECT_EQ(events[0].key, key) << keyLine(key);
    }
    EXPECT_EQ(keyLine(" "), "key Space");
    EXPECT_EQ(keyLine("#"), "key #");
    EXPECT_EQ(keyLine("\xE9"), "key 0xE9");
    EXPECT_EQ(keyLine(std::string("\0\x85", 2)), "key 0x0085");
}

TEST(RecordingHost, AFileThatCannotBeCreatedIsRefusedByName)
{
    TempFolder folder;
    try {
        RecordingHost recorder(std::make_unique<FakeHost>(), folder.file("no-such-folder/session.txt"));
        FAIL() << "the recording was opened";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-folder/session.txt"), std::string::npos) << error.what();
    }
}

}  // namespace
