// The program's one reset puts every kind of state back: after a session that changed them all,
// a run is the run of a fresh process, and each group of state, changed and reset, reads as at
// the start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/command_line.h"
#include "files/file_access.h"
#include "files/file_replace.h"
#include "files/write_redirection.h"
#include "hosts/headless_host.h"
#include "services/flood_fill.h"
#include "services/host_link.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
#include "shell/program_state.h"
#include "shell/startup.h"
#include "shell/test_hooks.h"
#include "shell/tool_table.h"
#include "state/app_state.h"
#include "state/crosshair.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_program.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

// Runs the program in this process on a headless host until the script runs out; the host stays
// bound until it goes.
std::unique_ptr<Host> runInProcess(const std::string& script, const std::string& toneLogPath = "")
{
    HostOptions options;
    options.toneLogPath = toneLogPath;
    auto host = makeHeadlessHost(parseScript(script, "session.txt"), options);
    bindHost(*host);
    try {
        startUp();
    } catch (const ProgramExit&) {
    }
    return host;
}

// Draws with the random airbrush, a box filled by the colour fill (which needs spans and image
// memory), undoes it with its cue and draws the box again, then dumps the screen.
std::string fixedSession(const std::string& dumpPath)
{
    return dismissTitle + chooseTool(5) + "move 200 100\ndown left\nmove 230 110\nmove 250 90\nup\n" + chooseTool(1) +
           "move 50 50\ndown left\nmove 150 120\nup\n" + chooseTool(14) + clickAt(100, 80) + "key U\nhold 1\n" +
           chooseTool(2) + "move 60 60\ndown left\nmove 90 100\nup\nhold 5\ndump " + dumpPath + "\n";
}

// The process id of a program that has ended.
pid_t endedProcess()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

void dotTool() { fillBox({0, 0, 9, 9}, 1); }
const std::vector<ToolEntry> oneDotTable{{1, " 1. Dot", dotTool}};

TEST(ProgramReset, AfterASessionThatChangedEverythingARunIsTheRunOfAFreshProcess)
{
    TempFolder folder;
    const ZelRun fresh = runZel(fixedSession("fresh.dump"), {}, &folder);
    ASSERT_EQ(fresh.exitStatus, 0) << fresh.output;

    // A session that ends in the middle of a stroke, in black ink, with the sequence moved on.
    resetProgramState();
    const auto changedSession =
        runInProcess(dismissTitle + chooseTool(5, 0) + "move 300 100\ndown left\nmove 340 120\nmove 360 80\n");
    useToolTable(oneDotTable);
    setToolFailure(14, 5);
    setRecoveryFailure(7);
    setFillSpanCapacity(1);
    setImageMemoryBudget(0);
    playToneString("MB T255 O0 L1 ML CDE");
    setTextCursor(20, 30);
    setCommandLineText("missing.pic");
    noteFailedFile("other.pic");
    redirectWritesInto(folder.file("elsewhere"));
    app.flow = 9;
    app.size = 9;
    app.tilePattern.fill(0x55);

    resetProgramState();
    const std::string dumpPath = folder.file("after-reset.dump");
    const std::string toneLogPath = folder.file("after-reset.tones");
    runInProcess(fixedSession(dumpPath), toneLogPath).reset();

    EXPECT_TRUE(sameScreen(dumpedScreen(dumpPath), dumpedScreen(folder.file("fresh.dump"))));
    EXPECT_EQ(readFileBytes(toneLogPath), fresh.toneLog);
}

struct StateGroup {
    const char* name;
    std::function<void()> change;
    std::function<std::string()> read;  // what a run would see of the group
    std::string atStart;                // as at a program's start; "" where not written out here
};

FakeHost* groupHost = nullptr;

// The tone a background "C" queues: its frequency and length at the player's current settings.
std::string toneOfC()
{
    playToneString("MB C");
    const ToneEntry& entry = groupHost->queuedTones.back();
    return std::to_string(entry.frequencyHz) + " Hz " + std::to_string(entry.durationTicks) + " ticks";
}

std::string cursorText() { return std::to_string(textCursorRow()) + "," + std::to_string(textCursorColumn()); }

std::string imageOf(int capacityWords)
{
    ImageBuffer buffer;
    try {
        dimensionBuffer(buffer, capacityWords);
    } catch (const ZelError& error) {
        return "error " + std::to_string(error.number());
    }
    return "dimensioned";
}

std::string fillOfBox()
{
    fillBox({10, 10, 60, 40}, 0);
    drawBox({10, 10, 60, 40}, 1);
    try {
        fillByColour({30, 20}, 1);
    } catch (const ZelError& error) {
        return "error " + std::to_string(error.number());
    }
    return "filled " + std::to_string(readPixel({30, 20}));
}

std::string toolAfterFailure()
{
    try {
        raiseTestFailureAfterTool(14);
    } catch (const ZelError& error) {
        return "error " + std::to_string(error.number());
    }
    return "none";
}

std::string screenBytesSet()
{
    int set = 0;
    for (const std::uint8_t byte : displayMemoryForReading()) set += byte != 0;
    return std::to_string(set);
}

// Whether a save into `folder` removes a hidden new file that an ended program left there.
std::string sweepOf(const std::string& folder)
{
    const std::string scrap = folder + "/.zel-save-" + std::to_string(endedProcess()) + "-1.tmp";
    writeFileBytes(scrap, "left");
    const std::string_view pieces[] = {"saved"};
    replaceFile(folder + "/picture.pic", pieces, DeviceNameError::IllegalFunctionCall);
    return std::filesystem::exists(scrap) ? "kept" : "swept";
}

const TempFolder& sweptFolder()
{
    static const TempFolder folder;
    return folder;
}

void fillCorner() { fillBox({0, 0, 99, 99}, 1); }

const StateGroup stateGroups[] = {
    {"display memory", fillCorner, screenBytesSet, "0"},
    {"text cursor", [] { setTextCursor(12, 40); }, cursorText, "1,1"},
    {"graphics mode", [] { enterGraphicsMode(); }, [] { return std::string(inGraphicsMode() ? "on" : "off"); }, "off"},
    {"random sequence", [] { randomUnit(); }, [] { return std::to_string(randomUnit()); }, ""},
    {"fill span capacity", [] { setFillSpanCapacity(1); }, fillOfBox, "filled 1"},
    {"image memory budget", [] { setImageMemoryBudget(0); }, [] { return imageOf(100); }, "dimensioned"},
    {"tone player", [] { playToneString("T255 O0 L1"); }, toneOfC, ""},
    {"tool failure", [] { setToolFailure(14, 5); }, toolAfterFailure, "none"},
    {"tool table", [] { useToolTable(oneDotTable); }, [] { return std::string(toolLabel(1)); }, " 1. Box"},
    {"command line", [] { setCommandLineText("a.pic b.pic"); }, commandLineText, ""},
    {"failed file note", [] { noteFailedFile("a.pic"); },
     [] {
         std::string note = takeFailedFile();
         noteFailedFile(note);
         return note;
     },
     ""},
    {"write redirection", [] { redirectWritesInto("/nonexistent/stand-in"); },
     [] { return writeTargetOf("pictures/a.pic"); }, "pictures/a.pic"},
    {"swept folders", [] { sweepOf(sweptFolder().path()); }, [] { return sweepOf(sweptFolder().path()); }, "swept"},
    {"drawing state",
     [] {
         app.tool = 7;
         app.ink = 1;
         app.pictureName = "a.pic";
     },
     [] { return std::to_string(app.tool) + " " + std::to_string(app.ink) + " '" + app.pictureName + "'"; }, "0 0 ''"},
    {"crosshair",
     [] {
         createAppBuffers();
         drawCrosshair();
     },
     [] { return std::string(crosshairShown() ? "shown" : "hidden"); }, "hidden"},
};

void PrintTo(const StateGroup& group, std::ostream* out) { *out << group.name; }

class ProgramResetOfGroup : public FreshProgramWithParam<StateGroup> {
protected:
    void SetUp() override
    {
        FreshProgramWithParam<StateGroup>::SetUp();
        groupHost = &host;
    }
    FakeHost host;
};

TEST_P(ProgramResetOfGroup, ChangedThenResetReadsAsAtTheStart)
{
    const StateGroup& group = GetParam();
    const std::string atStart = group.read();  // a read that uses up state (the sequence) is undone too
    if (!group.atStart.empty()) {
        EXPECT_EQ(atStart, group.atStart);
    }
    group.change();
    ASSERT_NE(group.read(), atStart) << "the change shows";
    resetProgramState();
    EXPECT_EQ(group.read(), atStart);
}

INSTANTIATE_TEST_SUITE_P(Groups, ProgramResetOfGroup, ::testing::ValuesIn(stateGroups), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
});

}  // namespace
