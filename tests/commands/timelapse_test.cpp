#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "hosts/script.h"
#include "tests/support/gif_frames.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

constexpr int eventsPerSecond = 60;
constexpr int defaultSpeed = 8;
constexpr int crosshairHalfWidth = 10;
constexpr int crosshairHalfHeight = 5;

struct Point {
    int x;
    int y;
};

std::string drag(Point from, Point to)
{
    return "move " + std::to_string(from.x) + " " + std::to_string(from.y) + "\ndown left\nmove " +
           std::to_string(to.x) + " " + std::to_string(to.y) + "\nhold 3\nup\n";
}

// A still moment of the session: the screen stays as it is around the dump.
std::string stillDump(const std::string& name) { return "hold 40\ndump " + name + "\nhold 40\n"; }

// Shapes, a save, a load of a picture the user has and a load of the picture just saved, a dump
// at a still moment after each; the pointer is at `lastPointer` when the session ends.
const Point boxEnd{200, 90};
const Point lastPointer{330, 110};
constexpr int eventsAfterTheLastMove = 4;
std::string session()
{
    std::string s = dismissTitle + chooseTool(1) + drag({20, 20}, boxEnd) + stillDump("box.bin");
    s += chooseTool(4) + drag({30, 150}, {600, 40}) + stillDump("line.bin");
    s += chooseTool(20) + clickAt(320, 100) + "type art.pic\nkey Enter\nkey N\nhold 2\n" + stillDump("saved.bin");
    s += chooseTool(19) + clickAt(320, 100) + "type given.pic\nkey Enter\nhold 2\n" + stillDump("given.bin");
    s += chooseTool(19) + clickAt(320, 100) + "type art.pic\nkey Enter\nhold 2\n" + stillDump("art.bin");
    return s + "move 330 110\nhold 4\n";
}

// Stripes, unlike anything the session draws.
std::string givenPicture()
{
    DisplayMemory memory{};
    paintRect(memory, 0, 0, lastColumn, lastRow, [](int x, int y) { return (x / 16 + y / 5) % 2 == 0; });
    return pictureFileOf(memory);
}

struct Dump {
    std::string name;
    std::uint64_t eventsBefore;
};

// The dumps of a script and how many events come before each, as the script's reader counts them.
std::vector<Dump> dumpsOf(const std::string& script)
{
    std::vector<Dump> dumps;
    std::uint64_t events = 0;
    for (const ScriptEvent& event : allEvents(parseScript(script, "session.txt"))) {
        if (event.kind == ScriptEventKind::Dump) dumps.push_back({event.path, events});
        else events += event.kind == ScriptEventKind::Hold ? static_cast<std::uint64_t>(event.count) : 1;
    }
    return dumps;
}

long hundredthsAtEvent(std::uint64_t events, int speed)
{
    return static_cast<long>(events * 100 / (eventsPerSecond * speed));
}

std::vector<std::string> sortedEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Every pixel where the frames differ lies in the crosshair's box around `pointer`, and some do.
::testing::AssertionResult differOnlyByTheCrosshairAt(const std::vector<std::uint8_t>& without,
                                                      const std::vector<std::uint8_t>& with, Point pointer)
{
    int differing = 0;
    for (std::size_t i = 0; i < with.size(); ++i) {
        if (with[i] == without[i]) continue;
        const int x = static_cast<int>(i % screenWidth);
        const std::size_t viewRow = i / screenWidth;
        const int row = static_cast<int>((viewRow + 0.5) * screenHeight / 480);
        if (std::abs(x - pointer.x) > crosshairHalfWidth || std::abs(row - pointer.y) > crosshairHalfHeight) {
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << i / screenWidth << ") differs";
        }
        ++differing;
    }
    if (differing == 0) return ::testing::AssertionFailure() << "the frames are the same";
    return ::testing::AssertionSuccess();
}

class TimelapseRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFileBytes(folder.file("given.pic"), givenPicture());
        writeFileBytes(folder.file("session.txt"), session());
        std::filesystem::create_directory(folder.file("tmp"));
    }
    // The timelapse with these options into out.gif, its private folder under tmp/.
    ZelRun timelapse(std::vector<std::string> options)
    {
        const char* before = std::getenv("TMPDIR");
        const std::string kept = before ? before : "";
        setenv("TMPDIR", folder.file("tmp").c_str(), 1);
        options.insert(options.begin(), "timelapse");
        options.insert(options.end(), {"session.txt", "out.gif"});
        ZelRun run = runZelWith(options, &folder);
        if (before) setenv("TMPDIR", kept.c_str(), 1);
        else unsetenv("TMPDIR");
        return run;
    }
    TempFolder folder;
};

TEST_F(TimelapseRun, FramesShowTheScreenOfTheReplayAtTheSameEventsAndTouchNothingOfTheUsers)
{
    TempFolder replayed;
    writeFileBytes(replayed.file("given.pic"), givenPicture());
    const ZelRun replay = runZel(session(), {}, &replayed);
    ASSERT_EQ(replay.exitStatus, 0) << replay.output;
    const std::vector<Dump> dumps = dumpsOf(session());

    const ZelRun withPointer = timelapse({"--pointer"});
    ASSERT_EQ(withPointer.exitStatus, 0) << withPointer.output;
    // The session saved art.pic and dumped five screens: none of it reached the user's folder.
    EXPECT_EQ(sortedEntries(folder.path()), (std::vector<std::string>{"given.pic", "out.gif", "session.txt", "tmp"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("tmp")));
    EXPECT_EQ(readFileBytes(folder.file("given.pic")), givenPicture());

    const DecodedGif gif = decodeGifWithGiflib(folder.file("out.gif"));
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 480);
    EXPECT_TRUE(gif.loops);
    for (const Dump& dump : dumps) {
        SCOPED_TRACE(dump.name);
        const DisplayMemory screen = dumpedScreen(replayed.file(dump.name));
        const GifFrame& frame = frameAtTime(gif, hundredthsAtEvent(dump.eventsBefore, defaultSpeed));
        EXPECT_EQ(firstDifference(frame.pixels, squarePixelView(screen), 640), "");
    }
    // The loads show the user's picture, then the one the replay saved.
    EXPECT_TRUE(sameScreen(dumpedScreen(replayed.file("art.bin")), dumpedScreen(replayed.file("saved.bin"))));
    EXPECT_FALSE(sameScreen(dumpedScreen(replayed.file("given.bin")), dumpedScreen(replayed.file("saved.bin"))));
    EXPECT_EQ(gif.frames.back().delayHundredths, 300);

    // Pillow sees the same frames.
    const DecodedGif byPillow = decodeGifWithPillow(folder.file("out.gif"));
    ASSERT_EQ(byPillow.frames.size(), gif.frames.size());
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
        ASSERT_EQ(firstDifference(byPillow.frames[i].pixels, gif.frames[i].pixels, 640), "") << "frame " << i;
    }

    // Without --pointer the crosshair is left out: the first still moment differs from the dump by
    // it alone, and the last frame is the final screen with the crosshair removed.
    const ZelRun plain = timelapse({});
    ASSERT_EQ(plain.exitStatus, 0) << plain.output;
    const DecodedGif without = decodeGifWithGiflib(folder.file("out.gif"));
    const long boxTime = hundredthsAtEvent(dumps.front().eventsBefore, defaultSpeed);
    EXPECT_TRUE(differOnlyByTheCrosshairAt(frameAtTime(without, boxTime).pixels,
                                           squarePixelView(dumpedScreen(replayed.file("box.bin"))), boxEnd));
    EXPECT_EQ(firstDifference(without.frames.back().pixels, squarePixelView(replay.screen), 640), "");
    EXPECT_TRUE(differOnlyByTheCrosshairAt(without.frames.back().pixels, gif.frames.back().pixels, lastPointer));
}

TEST_F(TimelapseRun, SpeedFramesPerSecondAndScaleSetTheTimingAndTheSize)
{
    TempFolder replayed;
    writeFileBytes(replayed.file("given.pic"), givenPicture());
    const ZelRun replay = runZel(session() + "dump end.bin\n", {}, &replayed);
    ASSERT_EQ(replay.exitStatus, 0) << replay.output;
    std::uint64_t events = 0;
    for (const ScriptEvent& event : allEvents(parseScript(session(), "session.txt"))) {
        if (event.kind != ScriptEventKind::Dump) events += event.kind == ScriptEventKind::Hold ? event.count : 1;
    }
    struct Case {
        std::vector<std::string> options;
        int speed;
        int scale;
        int shortestDelay;  // 100 / fps
    };
    for (const Case& c : {Case{{"--scale", "2", "--fps", "50", "--speed", "1", "--pointer"}, 1, 2, 2},
                          Case{{"--speed", "3", "--fps", "10", "--pointer"}, 3, 1, 10}}) {
        SCOPED_TRACE(c.options[1]);
        const ZelRun run = timelapse(c.options);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        const DecodedGif gif = decodeGifWithGiflib(folder.file("out.gif"));
        EXPECT_EQ(gif.width, 640 * c.scale);
        EXPECT_EQ(gif.height, 480 * c.scale);
        const DisplayMemory lastWithPointer = dumpedScreen(replayed.file("end.bin"));
        EXPECT_EQ(firstDifference(gif.frames.back().pixels, squarePixelView(lastWithPointer, c.scale), gif.width), "");
        long total = 0;
        for (std::size_t i = 0; i + 1 < gif.frames.size(); ++i) {
            EXPECT_GE(gif.frames[i].delayHundredths, c.shortestDelay) << "frame " << i;
            total += gif.frames[i].delayHundredths;
        }
        // The frames before the last one last until the pointer's last move, played faster, to a
        // frame; the last one stays 3 s.
        EXPECT_NEAR(total, hundredthsAtEvent(events - eventsAfterTheLastMove, c.speed), c.shortestDelay + 1);
        EXPECT_EQ(gif.frames.back().delayHundredths, 300);
    }
}

// A script of `events` moves with the pointer shown, so that every frame changes.
std::string movesScript(int events)
{
    std::string script = dismissTitle;
    for (int i = 1; i < events; ++i) {
        script += "move " + std::to_string(i * 7 % 640) + " " + std::to_string(1 + i * 3 % 199) + "\n";
    }
    return script;
}

long peakMemoryOfTimelapse(const TempFolder& folder, const std::string& script)
{
    const pid_t pid = startProcess({ZEL_BINARY, "timelapse", "--pointer", script, "out.gif"}, folder.path(),
                                   folder.file("output.txt"));
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFileBytes(folder.file("output.txt"));
    return usage.ru_maxrss * 1024L;
}

TEST(Timelapse, AMillionEventSessionTakesTheMemoryOfTenThousand)
{
    TempFolder folder;
    writeFileBytes(folder.file("short.txt"), movesScript(10'000));
    writeFileBytes(folder.file("long.txt"), movesScript(1'000'000));
    const long shortPeak = peakMemoryOfTimelapse(folder, "short.txt");
    const long shortGif = static_cast<long>(std::filesystem::file_size(folder.file("out.gif")));
    const long longPeak = peakMemoryOfTimelapse(folder, "long.txt");
    const long longGif = static_cast<long>(std::filesystem::file_size(folder.file("out.gif")));
    // A hundred times the frames...
    EXPECT_GT(longGif, 50 * shortGif);
    // ...in the same memory (the sanitizers' quarantine keeps what the script's reader frees).
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(longPeak, shortPeak + (1L << 20)) << shortPeak << " then " << longPeak;
#else
    (void)shortPeak;
    (void)longPeak;
#endif
}

TEST_F(TimelapseRun, BadInputGivesTheReplaysErrorsOrOneLineAndWritesNoOutput)
{
    const std::string undoes = dismissTitle + "key U\n";
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> words;  // after "timelapse"
        int status;
        const char* output;  // the expected output when not that of a headless replay
    };
    const std::vector<Case> cases = {
        {"a malformed line", undoes + "hold 30\nwiggle\n", {"bad.txt", "out.gif"}, 2, nullptr},
        {"a stall",
         undoes + "hold 300\n" + chooseTool(1) + "move 100 100\ndown left\nkey a\n",
         {"bad.txt", "out.gif"},
         3,
         nullptr},
        {"no such script", "", {"missing.txt", "out.gif"}, 2, "zel: missing.txt: cannot read the script\n"},
        {"a missing folder",
         undoes,
         {"bad.txt", "nowhere/out.gif"},
         1,
         "zel timelapse: cannot write nowhere/out.gif (No such file or directory)\n"},
        {"a folder as OUT", undoes, {"bad.txt", "tmp"}, 1, "zel timelapse: cannot write tmp (it is a folder)\n"},
        {"too many frames a second",
         undoes,
         {"--fps", "60", "bad.txt", "out.gif"},
         2,
         "zel timelapse: option --fps: '60' is not a whole number in 1 .. 50 (see zel timelapse --help)\n"},
        {"a third scale",
         undoes,
         {"--scale", "3", "bad.txt", "out.gif"},
         2,
         "zel timelapse: option --scale: '3' is not a whole number in 1 .. 2 (see zel timelapse --help)\n"},
        {"no OUT", undoes, {"bad.txt"}, 2, "zel timelapse: give SCRIPT and OUT.gif (see zel timelapse --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(folder.file("bad.txt"), c.script);
        writeFileBytes(folder.file("out.gif"), "an earlier GIF");
        std::vector<std::string> words{"timelapse"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ZelRun run = runZelWith(words, &folder);
        EXPECT_EQ(run.exitStatus, c.status);
        if (c.output) {
            EXPECT_EQ(run.output, c.output);
        } else {
            const ZelRun replay = runZelWith({"--headless", "--script", "bad.txt"}, &folder);
            EXPECT_EQ(run.output, replay.output);
            EXPECT_EQ(replay.exitStatus, c.status);
        }
        EXPECT_EQ(readFileBytes(folder.file("out.gif")), "an earlier GIF");
        EXPECT_EQ(sortedEntries(folder.path()),
                  (std::vector<std::string>{"bad.txt", "given.pic", "out.gif", "session.txt", "tmp"}));
    }
}

TEST_F(TimelapseRun, AStoppingSignalLeavesNeitherTheUnfinishedGifNorTheReplaysFolder)
{
    // A save into the replay's folder, then a still screen for as long as the test needs.
    writeFileBytes(folder.file("long.txt"), dismissTitle + chooseTool(1) + drag({20, 20}, boxEnd) + chooseTool(20) +
                                                clickAt(320, 100) + "type art.pic\nkey Enter\nkey N\nhold 2\n" +
                                                "hold 500000000\n");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        setenv("TMPDIR", folder.file("tmp").c_str(), 1);
        const int pid =
            startProcess({ZEL_BINARY, "timelapse", "long.txt", "out.gif"}, folder.path(), folder.file("output.txt"));
        unsetenv("TMPDIR");
        // Until the replay has saved into its folder and the GIF has begun beside out.gif.
        const auto saved = [&] {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.file("tmp")))
                if (entry.path().filename() == "art.pic") return true;
            return false;
        };
        const auto begun = [&] {
            for (const auto& name : sortedEntries(folder.path()))
                if (name.starts_with(".out.gif.")) return true;
            return false;
        };
        for (int tries = 0; tries < 1000 && !(saved() && begun()); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool started = saved() && begun();
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(started) << readFileBytes(folder.file("output.txt"));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(sortedEntries(folder.path()),
                  (std::vector<std::string>{"given.pic", "long.txt", "output.txt", "session.txt", "tmp"}));
        EXPECT_TRUE(std::filesystem::is_empty(folder.file("tmp")));
    }
}

}  // namespace
