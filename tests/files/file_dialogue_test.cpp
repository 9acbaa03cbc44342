// Save, Load and the command-line load, run end to end through the headless program in a folder
// of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "tests/files/file_fixture.h"
#include "tests/support/cues.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

// A picture with something in every part of display memory, the unshown tails included.
DisplayMemory samplePicture()
{
    DisplayMemory memory{};
    for (int i = 0; i < displayMemoryBytes; ++i) memory[i] = static_cast<std::uint8_t>((i * 13 + i / 80) & 0xFF);
    return memory;
}

std::vector<std::string> filesIn(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "output.txt" && name.rfind("run-", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The screen with the crosshair's box at (320, 100) blacked out: what lies under it is the
// shell's business.
DisplayMemory outsideCrosshair(DisplayMemory memory)
{
    for (int y = 95; y <= 105; ++y) {
        for (int x = 310; x <= 330; ++x) setPixelOf(memory, x, y, 0);
    }
    return memory;
}

// The recovery screen's first row: "ERROR" and the number.
DisplayMemory errorRow(int number)
{
    DisplayMemory memory{};
    printExpected(memory, 1, 1, "ERROR " + std::to_string(number) + " ");
    return memory;
}

::testing::AssertionResult showsError(const DisplayMemory& screen, int number)
{
    const DisplayMemory expected = errorRow(number);
    std::vector<std::string> rows = regionRows(expected, 0, 0, 80, 8);
    return regionIs(screen, 0, 0, rows);
}

const std::string saveTool = chooseTool(20) + clickAt(320, 100);
const std::string loadTool = chooseTool(19) + clickAt(320, 100);

std::string dumpTo(const TempFolder& folder, const std::string& name) { return "dump " + folder.file(name) + "\n"; }
DisplayMemory dumped(const TempFolder& folder, const std::string& name) { return dumpedScreen(folder.file(name)); }

// After an error the script dumps the recovery screen and then dismisses it.
std::string dismissRecovery(const TempFolder& folder) { return dumpTo(folder, "run-recovery.bin") + "key Space\n"; }

void expectRecoveryShowed(const TempFolder& folder, int shownError)
{
    if (shownError) {
        EXPECT_TRUE(showsError(dumped(folder, "run-recovery.bin"), shownError));
    }
}

// The tone log of a run: the cues up to the dialogue, the file cue when it sounded, the recovery
// screen's cues after an error, and the undo at the end.
std::string runCues(std::initializer_list<std::reference_wrapper<const Cue>> before, bool fileCueSounded,
                    int shownError)
{
    std::string cues = toneLogOf(before);
    if (fileCueSounded) cues += toneLogOf({fileCue});
    if (shownError) cues += toneLogOf({errorCue, wipeCue, undoCue});
    return cues + toneLogOf({undoCue});
}

struct SaveCase {
    const char* label;
    std::string keys;                       // typed after the click that starts Save
    std::vector<std::string> pictureFiles;  // the new files that hold the picture afterwards
    std::vector<std::string> loaderFiles;   // the new files that hold the loader program afterwards
    bool fileCue;
    int shownError;  // 0: none
};

TEST(SaveDialogue, WritesWhatWasAnsweredAndLeavesThePictureOnTheScreen)
{
    const SaveCase cases[] = {
        {"Enter at once cancels", "key Enter\n", {}, {}, false, 0},
        {"N writes the picture alone", "type out.pic\nkey Enter\nkey N\n", {"out.pic"}, {}, true, 0},
        {"other keys are ignored at the question",
         "type out.pic\nkey Enter\nkey Esc\nkey J\nkey Up\nkey F1\nkey Y\ntype out.bas\nkey Enter\n",
         {"out.pic"},
         {"out.bas"},
         true,
         0},
        {"Y writes the loader and the picture",
         "type out.pic\nkey Enter\nkey y\ntype out.bas\nkey Enter\n",
         {"out.pic"},
         {"out.bas"},
         true,
         0},
        {"one name for both keeps the picture",
         "type same\nkey Enter\nkey Y\ntype same\nkey Enter\n",
         {"same"},
         {},
         true,
         0},
        {"an empty loader name writes nothing", "type out.pic\nkey Enter\nkey Y\nkey Enter\n", {}, {}, false, 52},
        {"the loader is written before the picture",
         "type nowhere/out.pic\nkey Enter\nkey Y\ntype out.bas\nkey Enter\n",
         {},
         {"out.bas"},
         true,
         76},
        {"a device name for the loader", "type out.pic\nkey Enter\nkey Y\ntype LPT1:\nkey Enter\n", {}, {}, false, 68},
        {"a bad picture name", "type a*b\nkey Enter\nkey n\n", {}, {}, true, 64},
    };
    const DisplayMemory picture = samplePicture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        writeFileBytes(folder.file("start.pic"), pictureFileOf(picture));
        const std::string recovery = c.shownError ? dismissRecovery(folder) : "";
        // Undo right after the save shows the same picture: the save changed nothing on screen.
        const ZelRun run = runZel(dismissTitle + saveTool + c.keys + recovery + "key u\n", {"start.pic"}, &folder);
        ASSERT_EQ(run.exitStatus, 0) << run.output;

        std::vector<std::string> expectedFiles{"start.pic"};
        for (const auto& name : c.pictureFiles) {
            expectedFiles.push_back(name);
            EXPECT_EQ(readFileBytes(folder.file(name)), pictureFileOf(picture)) << name;
        }
        for (const auto& name : c.loaderFiles) {
            expectedFiles.push_back(name);
            EXPECT_EQ(readFileBytes(folder.file(name)), expectedLoaderProgram) << name;
        }
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(filesIn(folder), expectedFiles);
        expectRecoveryShowed(folder, c.shownError);
        EXPECT_TRUE(sameScreen(run.screen, picture));

        EXPECT_EQ(run.toneLog, runCues({wipeCue, fileCue}, c.fileCue, c.shownError));
    }
}

TEST(SaveDialogue, EachQuestionIsPrintedOverRowTwoWithoutClearingIt)
{
    const std::string name = "a-picture-name-long-enough-to-pass-48.pic";
    const std::string question = "Do you require a basic loader routine [Y] / [N]";
    TempFolder folder;
    const ZelRun run =
        runZel(dismissTitle + saveTool + "type " + name + "\nkey Enter\n" + dumpTo(folder, "run-question.bin") +
                   "key Y\n" + dumpTo(folder, "run-loader.bin") + "type l.bas\nkey Enter\n",
               {}, &folder);
    ASSERT_EQ(run.exitStatus, 0) << run.output;

    struct Stage {
        const char* dump;
        std::vector<std::string> printed;  // at row 2, column 2, each over the one before
    };
    const Stage stages[] = {
        {"run-question.bin", {"SAVE Path & File Name? " + name, question}},
        {"run-loader.bin", {"SAVE Path & File Name? " + name, question, "Basic Path & File Name?"}},
    };
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.dump);
        DisplayMemory expected{};
        for (const auto& text : stage.printed) printExpected(expected, 2, 2, text);
        EXPECT_TRUE(regionIs(dumped(folder, stage.dump), 8, 8, regionRows(expected, 8, 8, 78 * 8, 8)));
    }
    EXPECT_EQ(readFileBytes(folder.file(name)).size(), 16391u);
}

struct LoadCase {
    const char* label;
    std::string fileName;  // the file in the folder, holding `fileBytes`
    std::string typed;
    bool shortFile;  // only 100 of the body's bytes
    bool fileCue;
    int shownError;
};

TEST(LoadDialogue, ReadsTheNamedPictureAndUndoBringsBackTheOneBefore)
{
    const LoadCase cases[] = {
        {"a saved picture", "pic.pic", "pic.pic", false, true, 0},
        {"Enter at once reads nothing", "pic.pic", "", false, false, 0},
        {"a name typed in another case", "PIC.PIC", "pic.pic", false, true, 0},
        {"a missing file", "pic.pic", "other.pic", false, true, 53},
        {"a short file", "pic.pic", "pic.pic", true, true, 54},
    };
    const DisplayMemory picture = samplePicture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        std::string bytes = pictureFileOf(picture);
        if (c.shortFile) bytes.resize(7 + 100);
        writeFileBytes(folder.file(c.fileName), bytes);
        const std::string typed = c.typed.empty() ? "" : "type " + c.typed + "\n";
        const std::string recovery = c.shownError ? dismissRecovery(folder) : "";
        const std::string afterLoad = dumpTo(folder, "run-loaded.bin");
        const ZelRun run =
            runZel(dismissTitle + loadTool + typed + "key Enter\n" + recovery + afterLoad + "key U\n", {}, &folder);
        ASSERT_EQ(run.exitStatus, 0) << run.output;

        const bool loads = c.fileCue && !c.shownError;
        EXPECT_TRUE(sameScreen(outsideCrosshair(dumped(folder, "run-loaded.bin")),
                               outsideCrosshair(loads ? picture : DisplayMemory{})));
        expectRecoveryShowed(folder, c.shownError);
        EXPECT_TRUE(sameScreen(run.screen, DisplayMemory{})) << "undo brings back the blank picture";
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{c.fileName});

        EXPECT_EQ(run.toneLog, runCues({wipeCue}, c.fileCue, c.shownError));
    }
}

TEST(CommandLineLoad, APictureDrawnAndSavedComesBackInTheNextRun)
{
    TempFolder folder;
    const std::string drawBox = chooseTool(2) + "move 100 50\ndown left\nmove 200 120\nup\n";
    const ZelRun first =
        runZel(dismissTitle + drawBox + saveTool + "type art.pic\nkey Enter\nkey N\nkey Esc\n", {}, &folder);
    ASSERT_EQ(first.exitStatus, 0) << first.output;
    const std::string saved = readFileBytes(folder.file("art.pic"));
    ASSERT_EQ(saved.size(), 16391u);
    EXPECT_EQ(saved.substr(0, 7), pictureHeader);
    const DisplayMemory picture = memoryOf(saved.substr(7));
    EXPECT_GT(countWhite(picture, 100, 50, 200, 120), 0) << "the box is in the saved picture";

    const ZelRun second = runZel(dismissTitle, {"ART.PIC"}, &folder);
    ASSERT_EQ(second.exitStatus, 0) << second.output;
    EXPECT_TRUE(sameScreen(second.screen, picture));
    EXPECT_TRUE(second.screen == picture) << "every byte, the unshown tails included";
}

struct CommandLineCase {
    const char* label;
    std::vector<std::string> arguments;
    std::string fileName;
    bool fileCue;
    int shownError;
};

TEST(CommandLineLoad, LoadsTheNamedPictureAfterTheTitleWithoutANewSnapshot)
{
    const CommandLineCase cases[] = {
        {"a plain name", {"pic.pic"}, "pic.pic", true, 0},
        {"leading spaces and another case", {"  pic.pic"}, "PIC.PIC", true, 0},
        {"a name of two words", {"my", "pic"}, "my pic", true, 0},
        {"only spaces read nothing", {"   "}, "pic.pic", false, 0},
        {"a missing file", {"absent.pic"}, "pic.pic", true, 53},
        {"a device name", {"lpt1:"}, "pic.pic", true, 5},
    };
    const DisplayMemory picture = samplePicture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        writeFileBytes(folder.file(c.fileName), pictureFileOf(picture));
        const std::string recovery = c.shownError ? dismissRecovery(folder) : "";
        const ZelRun run =
            runZel(dismissTitle + recovery + dumpTo(folder, "run-start.bin") + "key u\n", c.arguments, &folder);
        ASSERT_EQ(run.exitStatus, 0) << run.output;

        const bool loads = c.fileCue && !c.shownError;
        EXPECT_TRUE(sameScreen(outsideCrosshair(dumped(folder, "run-start.bin")),
                               outsideCrosshair(loads ? picture : DisplayMemory{})));
        expectRecoveryShowed(folder, c.shownError);
        EXPECT_TRUE(sameScreen(run.screen, DisplayMemory{})) << "undo brings back the blank screen of start-up";

        EXPECT_EQ(run.toneLog, runCues({wipeCue}, c.fileCue, c.shownError));
    }
}

}  // namespace
