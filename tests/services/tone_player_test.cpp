#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "services/tone_player.h"
#include "tests/support/cues.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_program.h"

static bool operator==(const ToneEntry& a, const ToneEntry& b)
{
    return a.frequencyHz == b.frequencyHz && a.durationTicks == b.durationTicks;
}

static void PrintTo(const ToneEntry& entry, std::ostream* out)
{
    if (entry.frequencyHz == 0) *out << "rest " << entry.durationTicks;
    else *out << "tone " << entry.frequencyHz << " " << entry.durationTicks;
}

namespace {

using Entries = std::vector<ToneEntry>;

Entries tone(int frequencyHz, int ticks) { return {{std::uint16_t(frequencyHz), std::uint16_t(ticks)}}; }
Entries rest(int ticks) { return {{0, std::uint16_t(ticks)}}; }

Entries joined(std::initializer_list<Entries> parts)
{
    Entries all;
    for (const Entries& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Entries pendingEntries(const FakeHost& fakeHost)
{
    return Entries(fakeHost.queuedTones.begin() + std::ptrdiff_t(fakeHost.playedTones.size()),
                   fakeHost.queuedTones.end());
}

class TonePlayer : public FreshProgramTest {
protected:
    FakeHost fakeHost;
};

TEST_F(TonePlayer, EachCueQueuesTheTonesOfItsRow)
{
    const std::pair<const char*, const Cue&> cues[] = {
        {"error", errorCue},
        {"wipe", wipeCue},
        {"undo", undoCue},
        {"pixel editor", pixelEditorCue},
        {"file", fileCue},
        {"quit", quitCue},
        {"tile editor (after MB)", tileEditorCue},
    };
    for (const auto& [name, cue] : cues) {
        resetTonePlayer();
        FakeHost cueHost;
        if (cue.toneString[0] == 't') playToneString("MB");
        playToneString(cue.toneString);
        EXPECT_EQ(cueHost.queuedTones, cue.tones) << name << " cue";
        const std::size_t overflow = cue.tones.size() > 38 ? cue.tones.size() - 38 : 0;
        EXPECT_EQ(cueHost.playedTones.size(), overflow) << name << " cue waited for more than room";
    }
}

TEST_F(TonePlayer, TileEditorCueWaitsOnlyInTheStartMode)
{
    playToneString(tileEditorCue.toneString);
    EXPECT_EQ(fakeHost.playedTones, tileEditorCue.tones) << "foreground: returns once played out";
    EXPECT_TRUE(tonePlayerIdle());

    resetTonePlayer();
    FakeHost laterHost;
    playToneString(wipeCue.toneString);
    playToneString(tileEditorCue.toneString);
    EXPECT_TRUE(laterHost.playedTones.empty()) << "background mode is inherited from the wipe cue";
    EXPECT_FALSE(tonePlayerIdle());
}

TEST_F(TonePlayer, QuitCueThreeTimesWaitsOnlyForRoomAndKeepsOrder)
{
    for (int play = 0; play < 3; ++play) playToneString(quitCue.toneString);
    ASSERT_EQ(fakeHost.queuedTones, joined({quitCue.tones, quitCue.tones, quitCue.tones}));
    EXPECT_EQ(fakeHost.playedTones.size(), 126u - 38u);
    EXPECT_EQ(fakeHost.playedTones, Entries(fakeHost.queuedTones.begin(), fakeHost.queuedTones.begin() + 88));
    waitForTonePlayerIdle();
    EXPECT_EQ(fakeHost.playedTones, fakeHost.queuedTones);
}

TEST_F(TonePlayer, CuesPlayedBackToBackFollowEachOtherWhole)
{
    playToneString(wipeCue.toneString);
    playToneString(undoCue.toneString);
    waitForTonePlayerIdle();
    EXPECT_EQ(fakeHost.playedTones, joined({wipeCue.tones, undoCue.tones}));
}

TEST_F(TonePlayer, GrammarOfNotesAndCommands)
{
    // Start state: T120 L4 O4 normal, so u = 200 units: a tone of 175 units (262 ticks) and a
    // rest of 25 units (37 ticks).
    struct Case {
        const char* what;
        std::string toneString;
        Entries expected;
    };
    const Case cases[] = {
        {"start state", "C", joined({tone(1047, 262), rest(37)})},
        {"lower case and blanks", " \tc\t d ", joined({tone(1047, 262), rest(37), tone(1175, 262), rest(37)})},
        {"sharp with #", "O2A#", joined({tone(466, 262), rest(37)})},
        {"sharp with +", "O2A+", joined({tone(466, 262), rest(37)})},
        {"flat", "O2B-", joined({tone(466, 262), rest(37)})},
        {"C sharp of octave 0", "O0C#", joined({tone(69, 262), rest(37)})},
        {"length for one note", "C8D", joined({tone(1047, 130), rest(18), tone(1175, 262), rest(37)})},
        {"length 0 keeps the current one", "L8C0", joined({tone(1047, 130), rest(18)})},
        {"one dot adds half", "C.", joined({tone(1047, 393), rest(55)})},
        {"two dots add a half and a quarter", "C..", joined({tone(1047, 459), rest(64)})},
        {"legato has no rest", "MLC", tone(1047, 300)},
        {"staccato", "MSC", joined({tone(1047, 225), rest(75)})},
        {"articulation back to normal", "MSMNC", joined({tone(1047, 262), rest(37)})},
        {"note number", "N37", joined({tone(523, 262), rest(37)})},
        {"note number 84 is the top B", "N84", joined({tone(7902, 262), rest(37)})},
        {"note number 0 is a rest", "N0", rest(300)},
        {"pause", "P8", rest(150)},
        {"octave up and down", "O3>C<<C", joined({tone(1047, 262), rest(37), tone(262, 262), rest(37)})},
        {"octave steps stop at 0 and 6", "O0<C O6>C", joined({tone(65, 262), rest(37), tone(4186, 262), rest(37)})},
        {"slowest whole note", "T32L1C", joined({tone(1047, 3937), rest(562)})},
        {"fastest sixty-fourth", "T255L64C", tone(1047, 6)},
        {"tempo, length and octave", "T60 L2 O6 B", joined({tone(7902, 1050), rest(150)})},
    };
    for (const Case& c : cases) {
        resetTonePlayer();
        FakeHost caseHost;
        playToneString(c.toneString);
        EXPECT_EQ(caseHost.queuedTones, c.expected) << c.what << ": \"" << c.toneString << "\"";
    }
}

TEST_F(TonePlayer, PlayerStateCarriesOverToTheNextString)
{
    playToneString("MB T200 L8 O2 ML");
    playToneString("A");
    playToneString("MN B");
    EXPECT_EQ(fakeHost.queuedTones, joined({tone(440, 90), tone(494, 78), rest(10)}));
    EXPECT_TRUE(fakeHost.playedTones.empty()) << "background mode carried over";
}

TEST_F(TonePlayer, BadStringsRaiseError5AndQueueNothingFromTheFailingCommandOn)
{
    struct Case {
        std::string toneString;
        std::size_t entriesBefore;
    };
    const Case cases[] = {
        {"C Z D", 2}, {"X", 0},   {"C T31 D", 2}, {"T256", 0}, {"L0", 0},   {"L65", 0},
        {"O7", 0},    {"C T", 2}, {"L", 0},       {"O", 0},    {"OC", 0},   {"C O2 B# D", 2},
        {"E#", 0},    {"C-", 0},  {"F-", 0},      {"C65", 0},  {"N85", 0},  {"N", 0},
        {"P0", 0},    {"P65", 0}, {"M", 0},       {"MX", 0},   {"T=5;", 0}, {"C D T99999999999", 4},
        {"C !", 2},
    };
    for (const Case& c : cases) {
        resetTonePlayer();
        FakeHost caseHost;
        try {
            playToneString("MB " + c.toneString);
            ADD_FAILURE() << "\"" << c.toneString << "\" was accepted";
        } catch (const ZelError& error) {
            EXPECT_EQ(error.number(), 5) << c.toneString;
        }
        EXPECT_EQ(caseHost.queuedTones.size(), c.entriesBefore) << "\"" << c.toneString << "\"";
    }
}

TEST_F(TonePlayer, FailingCommandLeavesTheStateItWouldHaveSet)
{
    EXPECT_THROW(playToneString("MB T100 T300"), ZelError);
    playToneString("L4 C");
    EXPECT_EQ(fakeHost.queuedTones, joined({tone(1047, 315), rest(45)})) << "tempo 100 kept, 300 refused";
}

TEST_F(TonePlayer, SingleTonesBecomeUnitsOf22PerClockTick)
{
    struct Case {
        int frequencyHz;
        float durationClockTicks;
        Entries expected;
    };
    const Case cases[] = {
        {500, 0.03f, tone(500, 1)},        // the pixel click: 0.66 rounds to 1 unit
        {1000, 1.0f, tone(1000, 33)},      // 22 units
        {37, 0.5f, tone(37, 16)},          // 11 units
        {32767, 2.0f, tone(32767, 66)},    // 44 units
        {440, 3000.0f, tone(440, 65535)},  // 66,000 units, capped
    };
    for (const Case& c : cases) {
        resetTonePlayer();
        FakeHost caseHost;
        playToneString("MB");
        playTone(c.frequencyHz, c.durationClockTicks);
        EXPECT_EQ(caseHost.queuedTones, c.expected) << c.frequencyHz << " Hz for " << c.durationClockTicks;
    }
}

TEST_F(TonePlayer, BadSingleTonesRaiseError5)
{
    const std::pair<int, float> cases[] = {{36, 1.0f}, {32768, 1.0f}, {0, 1.0f}, {500, -0.5f}, {500, 65536.0f}};
    for (auto [frequencyHz, duration] : cases) {
        try {
            playTone(frequencyHz, duration);
            ADD_FAILURE() << frequencyHz << " Hz for " << duration << " was accepted";
        } catch (const ZelError& error) {
            EXPECT_EQ(error.number(), 5);
        }
    }
    EXPECT_TRUE(fakeHost.queuedTones.empty());
}

TEST_F(TonePlayer, ZeroDurationEmptiesTheQueue)
{
    playToneString("MB CDEFG");
    playTone(500, 0);
    EXPECT_TRUE(tonePlayerIdle());
    playTone(600, 1);
    waitForTonePlayerIdle();
    EXPECT_EQ(fakeHost.playedTones, tone(600, 33)) << "the dropped notes never play";
}

TEST_F(TonePlayer, ForegroundSingleToneWaitsFirstThenReturns)
{
    playTone(500, 1);
    EXPECT_TRUE(fakeHost.playedTones.empty());
    playTone(600, 1);
    EXPECT_EQ(fakeHost.playedTones, tone(500, 33));
    EXPECT_EQ(pendingEntries(fakeHost), tone(600, 33));

    resetTonePlayer();
    FakeHost backgroundHost;
    playToneString("MB");
    playTone(500, 1);
    playTone(600, 1);
    EXPECT_TRUE(backgroundHost.playedTones.empty());
}

TEST_F(TonePlayer, ClicksPaceAtOneTakePerClickOnceTheQueueIsFull)
{
    playToneString("MB");
    for (int click = 0; click < 50; ++click) playTone(500, 0.03f);
    EXPECT_EQ(fakeHost.queuedTones.size(), 50u);
    EXPECT_EQ(fakeHost.playedTones.size(), 12u);
    EXPECT_EQ(pendingEntries(fakeHost).size(), 38u);
}

// A player that takes entries on a thread of its own, as an audio callback does.
class ThreadedPlayerHost : public FakeHost {
public:
    void attachToneSource(ToneSource& source) override { source_ = &source; }
    void waitForPlayer() override { std::this_thread::yield(); }
    ToneSource* source_ = nullptr;
};

TEST_F(TonePlayer, QueueHandsEveryEntryOverInOrderAcrossThreads)
{
    resetTonePlayer();
    ThreadedPlayerHost threadedHost;
    playToneString("MB");
    constexpr int count = 20000;
    playTone(37, 1);  // attaches the queue
    Entries taken;
    std::thread player([&] {
        ToneEntry entry{};
        while (int(taken.size()) < count) {
            if (threadedHost.source_->takeToneEntry(entry)) taken.push_back(entry);
        }
    });
    for (int i = 1; i < count; ++i) playTone(37 + i % 30000, 1);
    player.join();
    EXPECT_EQ(taken, threadedHost.queuedTones);
}

class TonePlayerHosts : public FreshProgramTest {};

TEST_F(TonePlayerHosts, ANewlyBoundHostGetsTheQueueEvenAtTheAddressOfTheLastOne)
{
    std::optional<FakeHost> slot;
    slot.emplace();
    playToneString("MB C");
    slot.reset();
    slot.emplace();
    playToneString("MB C");
    EXPECT_TRUE(slot->toneSourceAttached());
}

}  // namespace
