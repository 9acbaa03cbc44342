#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

namespace fs = std::filesystem;

// A white box from (100, 50) to (200, 80) with the box tool the program starts with.
const std::string drawBox = "move 100 50\ndown left\nmove 200 80\nup\n";
// More than the keeper's delay on the virtual clock of a frame an event.
const std::string waitForKeep = "hold 200\n";
const std::string esc = "key Esc\nhold 1\n";

DisplayMemory boxPicture()
{
    const ZelRun run = runZel(dismissTitle + drawBox + "hold 1\n");
    EXPECT_TRUE(run.screenDumped);
    return run.screen;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool waitForFile(const std::string& path)
{
    for (int tries = 0; tries < 6000; ++tries) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct EndCase {
    int signal;
    int expectedStatus;  // -1: killed by the signal itself
};

TEST(RecoveryRun, ASessionEndedBySigkillSigtermOrSighupIsFoundAndRecoveredAtTheNextStart)
{
    const DisplayMemory expected = boxPicture();
    for (const EndCase c : {EndCase{SIGKILL, -1}, EndCase{SIGTERM, 143}, EndCase{SIGHUP, 129}}) {
        SCOPED_TRACE(strsignal(c.signal));
        TempFolder folder;
        writeFileBytes(folder.file("draw.txt"),
                       dismissTitle + drawBox + waitForKeep + "dump drawn.bin\nhold 50000000\n");
        const int pid = startProcess({ZEL_BINARY, "--headless", "--script", "draw.txt", "--recovery-dir", "kept"},
                                     folder.path(), folder.file("output.txt"));
        const bool drawn = waitForFile(folder.file("drawn.bin"));
        kill(pid, c.signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(drawn);
        if (c.expectedStatus < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.expectedStatus) << status;
        }
        const std::string left = "kept/zel-" + std::to_string(pid) + ".pic";
        EXPECT_EQ(filesIn(folder.file("kept")),
                  (std::vector<std::string>{".zel-recovery", "zel-" + std::to_string(pid) + ".pic",
                                            "zel-" + std::to_string(pid) + ".txt"}));

        const ZelRun told = runZel(dismissTitle + "hold 1\n", {"--recovery-dir", "kept"}, &folder);
        EXPECT_EQ(told.exitStatus, 0);
        EXPECT_NE(told.output.find("zel: a picture left unsaved by an earlier run is in " + left + " (kept "),
                  std::string::npos)
            << told.output;
        EXPECT_TRUE(sameScreen(told.screen, DisplayMemory{}));

        const ZelRun recovered = runZel(dismissTitle + "hold 1\n", {"--recovery-dir", "kept", "--recover"}, &folder);
        EXPECT_EQ(recovered.exitStatus, 0) << recovered.output;
        EXPECT_TRUE(sameScreen(recovered.screen, expected));
        EXPECT_FALSE(fs::exists(folder.file(left)));
    }
}

TEST(RecoveryRun, EscRightAfterDrawingLeavesThePictureForRecoverWhichUndoTakesBackToBlack)
{
    const DisplayMemory expected = boxPicture();
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording the session" : "plain");
        TempFolder folder;
        std::vector<std::string> args{"--recovery-dir", "kept"};
        if (recording) args.insert(args.end(), {"--record", "session.txt"});
        EXPECT_EQ(runZel(dismissTitle + drawBox + esc, args, &folder).exitStatus, 0);
        EXPECT_EQ(filesIn(folder.file("kept")),
                  (std::vector<std::string>{".zel-recovery", "last-quit.pic", "last-quit.txt"}));

        const ZelRun recovered = runZel(dismissTitle + "hold 1\n", {"--recovery-dir", "kept", "--recover"}, &folder);
        EXPECT_TRUE(sameScreen(recovered.screen, expected));
        const ZelRun undone =
            runZel(dismissTitle + "key U\nhold 2\n", {"--recovery-dir", "kept", "--recover"}, &folder);
        EXPECT_TRUE(sameScreen(undone.screen, DisplayMemory{}));
    }
}

TEST(RecoveryRun, ASaveRemovesTheKeptPictureAndItsNameGoesBesideTheNextOne)
{
    const std::string save = chooseTool(20) + clickAt(320, 100) + "type art.pic\nkey Enter\nkey N\nhold 2\n";
    TempFolder folder;
    EXPECT_EQ(runZel(dismissTitle + drawBox + waitForKeep + save + esc, {"--recovery-dir", "kept"}, &folder).exitStatus,
              0);
    EXPECT_TRUE(fs::exists(folder.file("art.pic")));
    EXPECT_EQ(filesIn(folder.file("kept")), std::vector<std::string>{".zel-recovery"});

    const ZelRun drawnOn = runZel(dismissTitle + drawBox + waitForKeep + save + chooseTool(1) + clickAt(300, 150) + esc,
                                  {"--recovery-dir", "kept"}, &folder);
    EXPECT_EQ(drawnOn.exitStatus, 0);
    EXPECT_EQ(filesIn(folder.file("kept")),
              (std::vector<std::string>{".zel-recovery", "last-quit.pic", "last-quit.txt"}));
    const std::string about = readFileBytes(folder.file("kept/last-quit.txt"));
    EXPECT_NE(about.find("\nname art.pic\n"), std::string::npos) << about;
    const std::string kept = readFileBytes(folder.file("kept/last-quit.pic"));
    ASSERT_EQ(kept.size(), 16391u);
    DisplayMemory picture{};
    std::copy(kept.begin() + 7, kept.end(), picture.begin());
    EXPECT_EQ(pixelOf(picture, 300, 150), 1);
    EXPECT_EQ(pixelOf(picture, 100, 50), 1);
}

TEST(RecoveryRun, KeepingChangesNothingTheProgramShowsOrPlays)
{
    const std::string session = dismissTitle + drawBox + waitForKeep + chooseTool(20) + clickAt(320, 100) +
                                "type art.pic\nkey Enter\nkey N\nhold 2\n" + "key C\n" + waitForKeep + chooseTool(19) +
                                clickAt(320, 100) + "type art.pic\nkey Enter\nhold 2\n" + chooseTool(3) +
                                "move 10 10\ndown left\nmove 600 190\nup\n" + waitForKeep + "key U\nhold 2\n" + esc;
    TempFolder plainFolder, keptFolder;
    const ZelRun plain = runZel(session, {}, &plainFolder);
    const ZelRun kept = runZel(session, {"--recovery-dir", "kept"}, &keptFolder);
    EXPECT_EQ(plain.exitStatus, 0);
    EXPECT_EQ(kept.exitStatus, 0);
    EXPECT_TRUE(sameScreen(kept.screen, plain.screen));
    EXPECT_EQ(kept.toneLog, plain.toneLog);
    EXPECT_EQ(kept.output, plain.output);
    EXPECT_EQ(readFileBytes(keptFolder.file("art.pic")), readFileBytes(plainFolder.file("art.pic")));
    // The line drawn after the load and undone was kept, and the quit left it.
    EXPECT_EQ(filesIn(keptFolder.file("kept")),
              (std::vector<std::string>{".zel-recovery", "last-quit.pic", "last-quit.txt"}));
}

// The files of a folder and their bytes.
std::map<std::string, std::string> contentsOf(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename()] = readFileBytes(entry.path());
    return files;
}

// What a user keeps in a folder of their own: none of it is the keeper's to read, move or remove.
const std::map<std::string, std::string> usersFiles{
    {"notes.txt", "my notes\n"},
    {"art.pic", pictureFileOf(DisplayMemory{})},
    {".x.tmp", ""},
    {".notes.txt.1.tmp", "an editor's"},
};

void putUsersFiles(const std::string& folder)
{
    fs::create_directories(folder);
    for (const auto& [name, bytes] : usersFiles) writeFileBytes(folder + "/" + name, bytes);
}

TEST(RecoveryRun, AFolderHoldingAUsersFilesIsRefusedAtEveryStartAndKeepsThemAsTheyWere)
{
    TempFolder folder;
    putUsersFiles(folder.file("d"));
    const std::string refusal = "zel: the recovery folder d holds files ZEL did not put there (";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--recovery-dir", "d"}, {"--recovery-dir", "d", "--recover"}}) {
        const ZelRun run = runZel(dismissTitle + drawBox + waitForKeep + esc, args, &folder);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.output.rfind(refusal, 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(run.screenDumped);
        EXPECT_EQ(contentsOf(folder.file("d")), usersFiles);
    }
}

TEST(RecoveryRun, InAFolderOfItsOwnTheKeeperLeavesTheUsersFilesAloneThroughKeepEscSigtermAndRecover)
{
    const DisplayMemory expected = boxPicture();
    TempFolder folder;
    EXPECT_EQ(runZel(dismissTitle + drawBox + esc, {"--recovery-dir", "kept"}, &folder).exitStatus, 0);
    putUsersFiles(folder.file("kept"));

    // A keep and a SIGTERM.
    writeFileBytes(folder.file("draw.txt"), dismissTitle + drawBox + waitForKeep + "dump drawn.bin\nhold 50000000\n");
    const int pid = startProcess({ZEL_BINARY, "--headless", "--script", "draw.txt", "--recovery-dir", "kept"},
                                 folder.path(), folder.file("output.txt"));
    const bool drawn = waitForFile(folder.file("drawn.bin"));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    // --recover takes the keeper's newest picture, not the user's art.pic.
    const ZelRun recovered = runZel(dismissTitle + "hold 1\n", {"--recovery-dir", "kept", "--recover"}, &folder);
    EXPECT_EQ(recovered.exitStatus, 0) << recovered.output;
    EXPECT_TRUE(sameScreen(recovered.screen, expected));

    std::map<std::string, std::string> left = contentsOf(folder.file("kept"));
    std::erase_if(left, [](const auto& file) {
        return file.first == ".zel-recovery" || file.first.starts_with("last-quit.") || file.first.starts_with("zel-");
    });
    EXPECT_EQ(left, usersFiles);
}

struct RefusedCase {
    std::vector<std::string> args;
    std::string line;
};

TEST(RecoveryRun, RecoverRefusesWhatItCannotDoBeforeTheScreenIsTouched)
{
    TempFolder folder;
    writeFileBytes(folder.file("s.txt"), dismissTitle);
    const std::vector<RefusedCase> cases{
        {{"--headless", "--script", "s.txt", "--recover"},
         "zel: option --recover: needs --recovery-dir DIR when headless"},
        {{"--headless", "--script", "s.txt", "--recovery-dir", "kept", "--recover", "pic.pic"},
         "zel: option --recover: takes the place of a PICTURE"},
        {{"--headless", "--script", "s.txt", "--recovery-dir", "kept", "--recover"},
         "zel: --recover: no picture left unsaved by an earlier run in kept"},
        {{"--headless", "--script", "s.txt", "--recovery-dir="}, "zel: option --recovery-dir: needs a folder"},
    };
    for (const RefusedCase& c : cases) {
        const ZelRun run = runZelWith(c.args, &folder);
        EXPECT_EQ(run.exitStatus, 2);
        const std::string first = run.output.substr(0, run.output.find('\n'));
        EXPECT_EQ(first.substr(0, first.find(" (see")), c.line);
    }
}

TEST(RecoveryRun, WithoutRecoveryDirAHeadlessRunKeepsNothing)
{
    TempFolder folder;
    const std::string state = folder.file("state");
    const std::string outerState = std::getenv("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const ZelRun run = runZel(dismissTitle + drawBox + waitForKeep + esc, {}, &folder);
    setenv("XDG_STATE_HOME", outerState.c_str(), 1);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_FALSE(fs::exists(state));
}

}  // namespace
