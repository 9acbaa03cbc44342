#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

struct Point {
    int x;
    int y;
};

std::string drag(const std::vector<Point>& points)
{
    std::string events = "move " + std::to_string(points[0].x) + " " + std::to_string(points[0].y) + "\ndown left\n";
    for (std::size_t i = 1; i < points.size(); ++i) {
        events += "move " + std::to_string(points[i].x) + " " + std::to_string(points[i].y) + "\n";
    }
    return events + "hold 3\nup\n";
}

// A session through every tool: shapes, brushes, blocks, text, fills, both editors, undo, the
// wipe, save and an error screen (a load of a missing file).
std::string everyToolSession()
{
    std::string s = dismissTitle;
    s += chooseTool(1) + drag({{20, 20}, {120, 70}, {200, 90}});
    s += "key C\nhold 2\n";
    s += chooseTool(1) + drag({{20, 20}, {200, 90}});
    s += chooseTool(2) + drag({{220, 20}, {300, 60}});
    s += chooseTool(3) + drag({{10, 190}, {150, 140}, {300, 100}});
    s += chooseTool(4) + drag({{30, 150}, {200, 150}});
    s += "move 10 135\n" + chooseTool(13) + "move 10 135\ndown left\nmove 11 135\nup\nmove 12 135\n";
    s += chooseTool(5) + drag({{400, 100}, {410, 105}, {420, 110}, {420, 110}, {430, 100}});
    s += chooseTool(6) + drag({{450, 20}, {470, 40}, {500, 30}, {520, 60}});
    s += chooseTool(7) + drag({{20, 20}, {60, 50}}) + "move 450 150\nhold 2\ndown left\nup\ndown right\nup\n";
    s += chooseTool(8) + drag({{220, 20}, {260, 45}}) + "move 300 160\ndown left\nup\ndown right\nup\n";
    s += chooseTool(9) + drag({{540, 60}, {560, 80}});
    s += chooseTool(10, 0) + drag({{100, 60}, {115, 70}});
    s += chooseTool(11) + drag({{610, 10}, {610, 180}});
    s += chooseTool(12) + "move 330 170\ndown left\ntype Hi\nkey Enter\nkey Y\nup\n";
    s += chooseTool(14) + clickAt(250, 40);
    s += chooseTool(16) + clickAt(630, 190) + clickAt(100, 50) + clickAt(140, 90) + "move 500 150\ndown right\nup\n";
    s += chooseTool(15) + clickAt(560, 120);
    s += chooseTool(17) + drag({{300, 180}, {340, 185}, {380, 170}});
    s += chooseTool(18) + drag({{100, 50}, {110, 60}}) + clickAt(31, 195) + clickAt(40, 20) + "down right\nup\n";
    s += "key U\nhold 1\nkey U\n";
    s += chooseTool(20) + clickAt(320, 100) + "type art.pic\nkey Enter\nkey N\nhold 2\n";
    s += chooseTool(19) + clickAt(320, 100) + "type nothere.pic\nkey Enter\nhold 5\nkey Space\nhold 5\n";
    return s + "move 320 100\nhold 4\n";
}

TEST(RecordReplay, ReplayingARecordedSessionThroughEveryToolGivesTheSameScreenTonesAndSavedFile)
{
    TempFolder recording;
    const ZelRun recorded = runZel(everyToolSession(), {"--record", "session.txt"}, &recording);
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.output;
    ASSERT_TRUE(recorded.screenDumped);
    EXPECT_GT(countWhite(recorded.screen, 0, 0, 639, 199), 2000);

    TempFolder replaying;
    const std::string session = readFileBytes(recording.file("session.txt"));
    const ZelRun replayed = runZel(session, {}, &replaying);
    ASSERT_EQ(replayed.exitStatus, 0) << replayed.output;
    EXPECT_EQ(replayed.screen, recorded.screen);
    EXPECT_TRUE(sameScreen(replayed.screen, recorded.screen));
    EXPECT_EQ(replayed.toneLog, recorded.toneLog);
    EXPECT_EQ(replayed.output, recorded.output);
    EXPECT_EQ(readFileBytes(replaying.file("art.pic")), readFileBytes(recording.file("art.pic")));
}

// The recording is itself a session: recording its replay gives the same file again.
TEST(RecordReplay, RecordingAReplayGivesTheSameRecording)
{
    TempFolder first;
    ASSERT_EQ(runZel(everyToolSession(), {"--record", "one.txt"}, &first).exitStatus, 0);
    const std::string once = readFileBytes(first.file("one.txt"));
    TempFolder second;
    ASSERT_EQ(runZel(once, {"--record", "two.txt"}, &second).exitStatus, 0);
    EXPECT_EQ(readFileBytes(second.file("two.txt")), once);
}

// Every byte a key can be, typed into a file name at Load (where Latin-1 or UTF-8 letters go), is
// recorded so that the replay reads the same keys: the same screen, tones, console and status.
TEST(RecordReplay, EveryKeyByteTypedIntoALoadNameReplaysTheSame)
{
    const std::string halfWhitePicture = pictureHeader + std::string(16384, '\x55');
    char hex[8];
    for (int first = 0; first < 256; first += 4) {
        std::string session = dismissTitle + chooseTool(19) + clickAt(320, 100) + "key p\n";
        for (int byte = first; byte < first + 4; ++byte) {
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            session += std::string("key ") + hex + "\n";
        }
        session += "key q\nkey Enter\nhold 3\n";
        SCOPED_TRACE("bytes from " + std::to_string(first));
        TempFolder recording;
        writeFileBytes(recording.file("p\xE0\xE1\xE2\xE3q"), halfWhitePicture);
        const ZelRun recorded = runZel(session, {"--record", "session.txt"}, &recording);
        const std::string lines = readFileBytes(recording.file("session.txt"));
        EXPECT_EQ(lines.find("\n#"), std::string::npos) << lines;

        TempFolder replaying;
        writeFileBytes(replaying.file("p\xE0\xE1\xE2\xE3q"), halfWhitePicture);
        const ZelRun replayed = runZel(lines, {}, &replaying);
        EXPECT_EQ(replayed.exitStatus, recorded.exitStatus);
        EXPECT_TRUE(sameScreen(replayed.screen, recorded.screen));
        EXPECT_EQ(replayed.toneLog, recorded.toneLog);
        EXPECT_EQ(replayed.output, recorded.output);
        if (first == 0xE0) {
            EXPECT_EQ(countWhite(recorded.screen, 0, 40, 639, 60), 640 * 21 / 2);
        }
    }
}

}  // namespace
