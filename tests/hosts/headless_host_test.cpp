#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless_host.h"
#include "hosts/tone_log.h"
#include "tests/support/queue_tone_source.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

std::unique_ptr<Host> hostFor(const std::string& script, const HostOptions& options = {})
{
    return makeHeadlessHost(parseScript(script, "s.txt"), options);
}

std::string where(const HostMouse& mouse)
{
    return std::to_string(mouse.x) + "," + std::to_string(mouse.y) + "/" + std::to_string(mouse.buttons);
}

// The status with which a call ends the run, or -1 when it returns.
template <typename Call>
int exitStatusOf(Call call)
{
    try {
        call();
    } catch (const ProgramExit& exit) {
        return exit.status;
    }
    return -1;
}

TEST(HeadlessHostMouse, EachMouseEventIsSeenByExactlyOnePollInOrder)
{
    auto host = hostFor("move 10 20\ndown left\ndown right\nmove 30 40\nup left\nup\n");
    std::vector<std::string> seen;
    for (int poll = 0; poll < 6; ++poll) seen.push_back(where(host->readMouse()));
    EXPECT_EQ(seen, (std::vector<std::string>{"10,20/0", "10,20/1", "10,20/3", "30,40/3", "30,40/2", "30,40/0"}));
    EXPECT_EQ(exitStatusOf([&] { host->readMouse(); }), 0);
}

TEST(HeadlessHostMouse, HoldGivesThatManyPollsWithNoChange)
{
    auto host = hostFor("move 1 2\ndown middle\nhold 3\nmove 5 6\n");
    std::vector<std::string> seen;
    for (int poll = 0; poll < 6; ++poll) seen.push_back(where(host->readMouse()));
    EXPECT_EQ(seen, (std::vector<std::string>{"1,2/0", "1,2/4", "1,2/4", "1,2/4", "1,2/4", "5,6/4"}));
    EXPECT_EQ(exitStatusOf([&] { host->readMouse(); }), 0);
}

TEST(HeadlessHostMouse, PositionsAreClampedToTheScreenAndTheVerticalRange)
{
    auto host = hostFor("move -5 300\nmove 700 -3\nmove 100 0\nmove 100 0\nhold 1\nhold 1\nmove 10 150\n");
    EXPECT_EQ(where(host->readMouse()), "0,199/0");
    EXPECT_EQ(where(host->readMouse()), "639,0/0");
    host->setMouseVerticalRange(1, 199);
    EXPECT_EQ(where(host->readMouse()), "100,1/0");
    host->setMouseVerticalRange(120, 20);  // reversed limits are taken the right way round
    EXPECT_EQ(where(host->readMouse()), "100,20/0");
    host->setMousePosition(1000, 50);
    EXPECT_EQ(where(host->readMouse()), "639,50/0");
    host->setMouseVerticalRange(60, 70);  // the pointer moves into new limits at once
    EXPECT_EQ(where(host->readMouse()), "639,60/0");
    EXPECT_EQ(where(host->readMouse()), "10,70/0");
}

TEST(HeadlessHostKeys, KeysAtTheHeadAreTypedAheadByAPoll)
{
    auto host = hostFor("key a\nkey Up\nmove 5 5\ntype xy\n");
    EXPECT_EQ(where(host->readMouse()), "5,5/0");
    EXPECT_EQ(where(host->readMouse()), "5,5/0");  // moves x and y into the buffer
    EXPECT_EQ(where(host->readMouse()), "5,5/0");  // nothing left but the buffered keys
    std::vector<std::string> keys;
    for (int read = 0; read < 4; ++read) keys.push_back(host->readKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", std::string("\0H", 2), "x", "y"}));
    EXPECT_EQ(exitStatusOf([&] { host->readKey(); }), 0);
}

// Keys past the few held in memory stay in the script and are read again from there, in the
// order typed, whether the script is a file or a text, from key lines, type lines and a type
// line cut by the held ones, with keys read between the bursts.
TEST(HeadlessHostKeys, KeysTypedAheadPastTheHeldOnesComeInTheOrderTyped)
{
    struct Case {
        const char* name;
        std::string firstBurst;
        int readBetween;
        std::string secondBurst;
    };
    auto keyLines = [](int count, char first) {
        std::string lines;
        for (int k = 0; k < count; ++k) lines += std::string("key ") + static_cast<char>(first + k % 26) + "\n";
        return lines;
    };
    const Case cases[] = {
        {"all held", keyLines(3, 'a'), 1, keyLines(2, 'A')},
        {"one past the held", keyLines(64, 'a'), 0, keyLines(1, 'A')},
        {"a type line across the held ones",
         "type " + std::string(40, 'p') + "\n# between\ntype " + std::string(30, 'q') + std::string(20, 'r') + "\n", 10,
         "type stu\n" + keyLines(70, 'A')},
        {"the held ones read out while more wait in the script", keyLines(100, 'a'), 70, keyLines(50, 'A')},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string script = "move 1 1\n" + c.firstBurst + "move 2 2\n" + c.secondBurst + "move 3 3\n";
        std::string expected;
        for (const ScriptEvent& event : allEvents(parseScript(script, "s.txt")))
            if (event.kind == ScriptEventKind::Key) expected += event.key;
        writeFileBytes(folder.file("s.txt"), script);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? ", from a file" : ", from a text"));
            auto host = fromFile ? makeHeadlessHost(readScriptFile(folder.file("s.txt")), {}) : hostFor(script);
            std::string keys;
            host->readMouse();
            EXPECT_EQ(where(host->readMouse()), "2,2/0");  // types the first burst ahead
            for (int read = 0; read < c.readBetween; ++read) keys += host->readKey();
            EXPECT_EQ(where(host->readMouse()), "3,3/0");  // and the second
            while (keys.size() < expected.size()) {
                const std::string key = host->readKey();
                ASSERT_FALSE(key.empty()) << "after " << keys.size() << " keys";
                keys += key;
            }
            EXPECT_EQ(keys, expected);
            EXPECT_EQ(exitStatusOf([&] { host->readKey(); }), 0);
        }
    }
}

TEST(HeadlessHostKeys, AKeyReadTakesAKeyAtTheHeadButNoMouseEvent)
{
    auto host = hostFor("key q\nmove 7 8\nkey r\n");
    EXPECT_EQ(host->readKey(), "q");
    EXPECT_EQ(where(host->readMouse()), "7,8/0");
    EXPECT_EQ(host->readKey(), "r");

    auto waiting = hostFor("move 7 8\nkey r\n");
    EXPECT_EQ(waiting->readKey(), "");
    EXPECT_EQ(where(waiting->readMouse()), "7,8/0");
    EXPECT_EQ(waiting->readKey(), "r");
}

TEST(HeadlessHostKeys, MouseEventsDuringAKeyWaitAreAppliedForTheNextPoll)
{
    auto host = hostFor("move 1 1\ndown left\nhold 4\nmove 2 2\nkey x\nmove 3 3\n");
    EXPECT_EQ(host->readKey(), "");   // the first read of a wait leaves the mouse events alone
    EXPECT_EQ(host->readKey(), "x");  // the second applies them up to the key
    EXPECT_EQ(where(host->readMouse()), "2,2/1");
    EXPECT_EQ(where(host->readMouse()), "3,3/1");
    EXPECT_EQ(exitStatusOf([&] { host->readMouse(); }), 0);
}

TEST(HeadlessHostKeys, AReadThatTookAKeyEndsTheWait)
{
    // A key wait that got its key, then a loop that reads a key before each poll.
    auto host = hostFor("key q\nmove 1 1\ndown right\nkey x\n");
    EXPECT_EQ(host->readKey(), "q");
    EXPECT_EQ(host->readKey(), "");
    EXPECT_EQ(where(host->readMouse()), "1,1/0");
    EXPECT_EQ(host->readKey(), "");
    EXPECT_EQ(where(host->readMouse()), "1,1/2");
}

TEST(HeadlessHostKeys, APollBetweenKeyReadsKeepsMouseEventsForPolls)
{
    auto host = hostFor("move 1 1\nmove 2 2\nkey x\n");
    EXPECT_EQ(host->readKey(), "");
    EXPECT_EQ(where(host->readMouse()), "1,1/0");
    EXPECT_EQ(host->readKey(), "");
    EXPECT_EQ(where(host->readMouse()), "2,2/0");
    EXPECT_EQ(host->readKey(), "x");
}

TEST(HeadlessHostEnd, TheFirstReadAfterTheLastEventEndsTheRunWithStatusZero)
{
    EXPECT_EQ(exitStatusOf([&] { hostFor("")->readMouse(); }), 0);
    EXPECT_EQ(exitStatusOf([&] { hostFor("# nothing\n")->readKey(); }), 0);
    auto host = hostFor("move 1 1\nkey a\n");
    host->readMouse();
    EXPECT_EQ(host->readKey(), "a");
    EXPECT_EQ(exitStatusOf([&] { host->readKey(); }), 0);
}

TEST(HeadlessHostEnd, AMillionReadsThatTakeNothingStallTheRunAtItsLine)
{
    auto host = hostFor("move 1 1\n\nkey a\n");
    host->readMouse();
    host->readMouse();  // types the key ahead; the program never reads the keyboard again
    testing::internal::CaptureStderr();
    int polls = 0;
    const int status = exitStatusOf([&] {
        for (;; ++polls) host->readMouse();
    });
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(polls, 999'999);
    EXPECT_EQ(output, "zel: s.txt:3: the run stalls here: the program read 1000000 times without taking an event\n");
}

TEST(HeadlessHostEnd, AStallWithKeysLeftInTheScriptNamesTheLineOfTheFirst)
{
    auto host = hostFor("move 1 1\ntype " + std::string(64, 'a') + "\nkey z\n");
    host->readMouse();
    host->readMouse();
    for (int read = 0; read < 64; ++read) ASSERT_EQ(host->readKey(), "a");
    testing::internal::CaptureStderr();
    const int status = exitStatusOf([&] {
        for (;;) host->readMouse();
    });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zel: s.txt:3: the run stalls here: the program read 1000000 times without taking an event\n");
}

// Keys left in the script are read from the file again: one cut short under the run ends it
// with a line that says so, rather than with keys that were never typed.
TEST(HeadlessHostEnd, AScriptCutShortUnderKeysLeftInItEndsTheRun)
{
    TempFolder folder;
    const std::string path = folder.file("s.txt");
    writeFileBytes(path, "move 1 1\ntype " + std::string(70, 'a') + "\nmove 2 2\n");
    auto host = makeHeadlessHost(readScriptFile(path), {});
    host->readMouse();
    EXPECT_EQ(where(host->readMouse()), "2,2/0");
    std::filesystem::resize_file(path, 9);
    for (int read = 0; read < 64; ++read) ASSERT_EQ(host->readKey(), "a");
    testing::internal::CaptureStderr();
    EXPECT_EQ(exitStatusOf([&] { host->readKey(); }), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zel: " + path + ": the script changed while it was played\n");
}

TEST(HeadlessHostEnd, ALongHoldIsNoStall)
{
    auto host = hostFor("hold 1500000\nmove 9 9\n");
    for (int poll = 0; poll < 1'500'000; ++poll) host->readMouse();
    EXPECT_EQ(where(host->readMouse()), "9,9/0");
}

TEST(HeadlessHostDump, WritesTheDisplayMemoryWhenTheStreamReachesIt)
{
    TempFolder folder;
    const std::string first = folder.file("first.bin"), second = folder.file("second.bin");
    auto host = hostFor("move 1 1\ndump " + first + "\nkey a\ndump " + second + "\nmove 2 2\n");
    DisplayMemory memory{};
    host->enterGraphics(memory);
    host->readMouse();
    memory[0] = 0x81;  // drawn after the poll, before the next read
    memory.back() = 0x7e;
    EXPECT_EQ(host->readKey(), "a");
    memory[0] = 0xff;
    EXPECT_EQ(where(host->readMouse()), "2,2/0");

    const std::string firstBytes = readFileBytes(first), secondBytes = readFileBytes(second);
    ASSERT_EQ(firstBytes.size(), 16384u);
    ASSERT_EQ(secondBytes.size(), 16384u);
    EXPECT_EQ(static_cast<unsigned char>(firstBytes[0]), 0x81);
    EXPECT_EQ(static_cast<unsigned char>(firstBytes.back()), 0x7e);
    EXPECT_EQ(static_cast<unsigned char>(secondBytes[0]), 0xff);
}

TEST(HeadlessHostDump, ADumpThatCannotBeWrittenEndsTheRunNamingItsLine)
{
    TempFolder folder;
    const std::string path = folder.file("no/such/folder.bin");
    auto host = hostFor("move 1 1\ndump " + path + "\n");
    host->readMouse();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(exitStatusOf([&] { host->readMouse(); }), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zel: s.txt:2: cannot write the dump to " + path + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(HeadlessHostTones, TheLogHasALineForEveryQueuedEntry)
{
    TempFolder folder;
    HostOptions options;
    options.toneLogPath = folder.file("tones.txt");
    auto host = hostFor("", options);
    EXPECT_EQ(readFileBytes(options.toneLogPath), "");  // the log exists before any tone
    host->toneQueued({131, 6});
    host->toneQueued({0, 4});
    host->toneQueued({32767, 65535});
    ASSERT_NE(runningToneLog(), nullptr);
    EXPECT_TRUE(runningToneLog()->finish());
    EXPECT_EQ(readFileBytes(options.toneLogPath), "tone 131 6\nrest 4\ntone 32767 65535\n");
}

// The log is gathered and written out in large pieces, yet a run that ends on any path keeps
// every line, and a log that cannot be written ends the run with status 1 and one line.
TEST(HeadlessHostTones, EveryPathOutOfARunWritesTheWholeLogAndAFullDiskIsReported)
{
    TempFolder folder;
    const std::string undoes = "key Space\n" + [] {
        std::string keys;
        for (int i = 0; i < 2000; ++i) keys += "key U\n";
        return keys;
    }();
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {"end of script", undoes, {}, 0},
        {"Esc", undoes + "key Esc\n", {}, 0},
        {"failure on the error screen",
         undoes + "hold 3000\n" + chooseTool(19) + clickAt(100, 100) + "key Enter\n",
         {"--test-fail-tool", "19:61", "--test-fail-recovery", "5"},
         1},
        {"stall", undoes + "hold 3000\n" + chooseTool(1) + "move 100 100\ndown left\nkey a\n", {}, 3},
        {"bad line reached after the keys", undoes + "hold 3000\nwiggle\n", {}, 2},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = folder.file("tones.txt");
        std::vector<std::string> args{"--headless", "--script", folder.file("s.txt"), "--tone-log", log};
        args.insert(args.end(), c.args.begin(), c.args.end());
        writeFileBytes(folder.file("s.txt"), c.script);
        const ZelRun run = runZelWith(args, &folder);
        EXPECT_EQ(run.exitStatus, c.status) << run.output;
        const std::string written = readFileBytes(log);
        EXPECT_GT(written.size(), 65536u * 4);
        if (expected.empty()) expected = written;
        EXPECT_TRUE(written.compare(0, expected.size(), expected) == 0);
        EXPECT_EQ(written.back(), '\n');
    }

    // A full disk: no file of the run may grow past 64 KB (the signal for that is ignored, so
    // the write fails as it would on a full disk).
    const std::string log = folder.file("tones.txt");
    std::vector<std::string> args{"--headless", "--script", folder.file("s.txt"), "--tone-log", log};
    writeFileBytes(folder.file("s.txt"), undoes);
    rlimit outer{};
    getrlimit(RLIMIT_FSIZE, &outer);
    const rlimit limited{65536, outer.rlim_max};
    const auto outerAction = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    const ZelRun full = runZelWith(args, &folder);
    setrlimit(RLIMIT_FSIZE, &outer);
    signal(SIGXFSZ, outerAction);
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.output, "zel: cannot write the tone log " + log + "\n");
}

TEST(HeadlessHostTones, ALogThatCannotBeCreatedIsRefused)
{
    TempFolder folder;
    HostOptions options;
    options.toneLogPath = folder.file("missing/tones.txt");
    try {
        hostFor("", options);
        ADD_FAILURE() << "opened a tone log in a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "zel: " + options.toneLogPath + ": cannot write the tone log (No such file or directory)");
    }
}

TEST(HeadlessHostTones, WaitingForThePlayerTakesOneEntryAtOnce)
{
    auto host = hostFor("");
    QueueToneSource source;
    source.entries = {{440, 10}, {0, 2}, {220, 5}};
    host->waitForPlayer();  // no source yet: nothing to wait for
    host->attachToneSource(source);
    host->waitForPlayer();
    EXPECT_EQ(source.entries.size(), 2u);
    host->waitForPlayer();
    host->waitForPlayer();
    host->waitForPlayer();
    EXPECT_TRUE(source.entries.empty());
}

TEST(HeadlessHostConsole, BeepIsALineOnTheConsole)
{
    auto host = hostFor("");
    testing::internal::CaptureStdout();
    host->beep();
    host->consoleLine("*Break*");
    host->pauseSteps(PauseKind::BlockStamped, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "beep\n*Break*\n");
}

}  // namespace
