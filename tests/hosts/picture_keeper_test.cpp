#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/picture_file.h"
#include "hosts/picture_keeper.h"
#include "hosts/recovery_folder.h"
#include "tests/support/fresh_program.h"
#include "tests/support/picture.h"
#include "tests/support/zel_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DisplayMemory blank() { return DisplayMemory{}; }

DisplayMemory drawing(int x)
{
    DisplayMemory memory{};
    drawRows(memory, x, 20,
             {
                 "#..#",
                 ".##.",
                 "#..#",
             });
    return memory;
}

class Keeping : public FreshProgramTest {
protected:
    TempFolder folder;
    fs::path recovery = fs::path(folder.path()) / "state/recovery";

    std::vector<std::string> filesThere() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(recovery, ignored)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The body of a kept picture file, or "" when there is none.
    std::string keptBody(const fs::path& picture) const
    {
        const std::string bytes = readFileBytes(picture);
        if (bytes.size() != pictureFileBytes) return "";
        EXPECT_EQ(bytes.substr(0, pictureHeaderBytes), pictureHeader);
        return bytes.substr(pictureHeaderBytes);
    }
};

struct TimingCase {
    const char* what;
    std::vector<int> changesAtMs;  // a new picture at each of these times
    int tickAtMs;
    bool kept;
};

TEST_F(Keeping, APictureIsKeptAFewSecondsAfterItsLastChangeAndAtLatestThirtySecondsAfterTheFirst)
{
    const std::vector<TimingCase> cases{
        {"quiet for just under the delay", {1000}, 3999, false},
        {"quiet for the delay", {1000}, 4000, true},
        {"changing every second, 29 s after the first change",
         {0,     1000,  2000,  3000,  4000,  5000,  6000,  7000,  8000,  9000,  10000, 11000, 12000, 13000, 14000,
          15000, 16000, 17000, 18000, 19000, 20000, 21000, 22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000},
         29999,
         false},
        {"changing every second, 30 s after the first change",
         {0,     1000,  2000,  3000,  4000,  5000,  6000,  7000,  8000,  9000,  10000, 11000, 12000, 13000, 14000,
          15000, 16000, 17000, 18000, 19000, 20000, 21000, 22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000},
         30000,
         true},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(recovery);
        PictureKeeper keeper(recovery, std::nullopt);
        keeper.pictureWhole(blank(), 0ms);
        DisplayMemory last{};
        int x = 0;
        for (const int at : c.changesAtMs) {
            last = drawing(x += 8);
            keeper.pictureWhole(last, KeeperTime(at));
            keeper.tick(KeeperTime(at));
        }
        keeper.tick(KeeperTime(c.tickAtMs));
        EXPECT_EQ(keptBody(keeper.picturePath()), c.kept ? bytesOf(last) : "");
        keeper.pictureStored("saved.pic", PictureStore::Saved, last);  // nothing left behind
    }
}

TEST_F(Keeping, TheStartPictureAndAPictureJustLoadedOrSavedAreNotKept)
{
    PictureKeeper keeper(recovery, std::nullopt);
    keeper.pictureWhole(blank(), 0ms);
    keeper.tick(60s);
    keeper.pictureStored("loaded.pic", PictureStore::Loaded, drawing(8));
    keeper.pictureWhole(drawing(8), 61s);
    keeper.tick(120s);
    EXPECT_TRUE(filesThere().empty());

    // Drawn, kept, then undone back to the loaded picture: the kept file stays as it was.
    keeper.pictureWhole(drawing(16), 121s);
    keeper.tick(125s);
    keeper.pictureWhole(drawing(8), 126s);
    keeper.tick(200s);
    EXPECT_EQ(keptBody(keeper.picturePath()), bytesOf(drawing(16)));
}

TEST_F(Keeping, ASaveRemovesTheKeptFilesAndALoadFirstKeepsThePictureItCovers)
{
    PictureKeeper keeper(recovery, std::nullopt);
    keeper.pictureWhole(blank(), 0ms);
    keeper.pictureWhole(drawing(8), 1s);
    keeper.tick(10s);
    ASSERT_FALSE(keptBody(keeper.picturePath()).empty());
    keeper.pictureStored("mine.pic", PictureStore::Saved, drawing(8));
    EXPECT_EQ(filesThere(), std::vector<std::string>{".zel-recovery"});

    keeper.pictureWhole(drawing(16), 11s);  // unsaved, and not yet due
    keeper.pictureStored("other.pic", PictureStore::Loaded, drawing(24));
    EXPECT_EQ(keptBody(keeper.picturePath()), bytesOf(drawing(16)));
    const std::string about = readFileBytes(fs::path(keeper.picturePath()).replace_extension(".txt"));
    EXPECT_NE(about.find("name mine.pic\n"), std::string::npos) << about;
    EXPECT_EQ(about.rfind("kept 20", 0), 0u) << about;
}

TEST_F(Keeping, TheKeptFileLoadsAsAPicture)
{
    PictureKeeper keeper(recovery, std::nullopt);
    keeper.pictureWhole(blank(), 0ms);
    DisplayMemory picture = drawing(100);
    picture[8000] = 0x5a;  // the unseen tail of the even bank goes too
    keeper.pictureWhole(picture, 1s);
    keeper.keepNow();
    displayMemory().fill(0xff);
    readPictureFile(keeper.picturePath().string());
    EXPECT_EQ(bytesOf(displayMemory()), bytesOf(picture));
}

TEST_F(Keeping, ANormalEndMovesTheFilesToLastQuitReplacingTheEarlierOnes)
{
    for (const int x : {8, 16}) {
        PictureKeeper keeper(recovery, std::nullopt);
        keeper.pictureWhole(blank(), 0ms);
        keeper.pictureWhole(drawing(x), 1s);  // not yet due: the end keeps it
        keeper.finishRun();
    }
    EXPECT_EQ(filesThere(), (std::vector<std::string>{".zel-recovery", "last-quit.pic", "last-quit.txt"}));
    EXPECT_EQ(keptBody(recovery / "last-quit.pic"), bytesOf(drawing(16)));

    PictureKeeper nothingUnsaved(recovery, std::nullopt);
    nothingUnsaved.pictureWhole(blank(), 0ms);
    nothingUnsaved.finishRun();
    EXPECT_EQ(keptBody(recovery / "last-quit.pic"), bytesOf(drawing(16)));
}

TEST_F(Keeping, PicturesOfARunningProgramAreNotLeftOnesUntilItEnds)
{
    {
        PictureKeeper keeper(recovery, std::nullopt);
        keeper.pictureWhole(blank(), 0ms);
        keeper.pictureWhole(drawing(8), 1s);
        keeper.pictureStored("x.pic", PictureStore::Loaded, drawing(16));  // keeps drawing(8)
        EXPECT_TRUE(findLeftPictures(recovery).empty());
    }
    const std::vector<LeftPicture> left = findLeftPictures(recovery);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].picture, recovery / ("zel-" + std::to_string(getpid()) + ".pic"));
    EXPECT_EQ(left[0].name, "");
    const std::string notice = leftPicturesNotice(left);
    EXPECT_EQ(
        notice.rfind("zel: a picture left unsaved by an earlier run is in " + left[0].picture.string() + " (kept ", 0),
        0u)
        << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
}

TEST_F(Keeping, TheNewestLeftPictureComesFirstAndANoticeCountsTheOthers)
{
    fs::create_directories(recovery);
    const std::string picture(pictureFileBytes, '\0');
    writeFileBytes(recovery / "zel-1.pic", picture);
    writeFileBytes(recovery / "zel-1.txt", "kept 2026-01-01 10:00:00 +0000\nname old.pic\n");
    writeFileBytes(recovery / "last-quit.pic", picture);
    writeFileBytes(recovery / "last-quit.txt", "kept 2026-01-02 10:00:00 +0000\nname new pic.pic\n");
    writeFileBytes(recovery / ".zel-1.pic.1.tmp", picture);
    fs::last_write_time(recovery / "zel-1.pic", fs::file_time_type::clock::now() - 1h);
    const std::vector<LeftPicture> left = findLeftPictures(recovery);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].picture.filename(), "last-quit.pic");
    EXPECT_EQ(left[1].name, "old.pic");
    EXPECT_EQ(leftPicturesNotice(left),
              "zel: a picture left unsaved by an earlier run is in " + (recovery / "last-quit.pic").string() +
                  " (kept 2026-01-02 10:00:00 +0000, last loaded or saved as new pic.pic), with 1 older beside it;"
                  " zel --recover loads it");
}

TEST_F(Keeping, RecoveringKeepsTheLoadedPictureAsItsOwnAndRemovesTheLeftOne)
{
    {
        PictureKeeper earlier(recovery, std::nullopt);
        earlier.pictureStored("art.pic", PictureStore::Loaded, blank());
        earlier.pictureWhole(drawing(40), 1s);
        earlier.finishRun();
    }
    const std::vector<LeftPicture> left = findLeftPictures(recovery);
    ASSERT_EQ(left.size(), 1u);
    PictureKeeper keeper(recovery, left[0]);
    keeper.pictureWhole(blank(), 0ms);
    keeper.pictureStored(left[0].picture.string(), PictureStore::Loaded, drawing(40));
    EXPECT_FALSE(fs::exists(left[0].picture));
    EXPECT_EQ(keptBody(keeper.picturePath()), bytesOf(drawing(40)));
    const std::string about = readFileBytes(fs::path(keeper.picturePath()).replace_extension(".txt"));
    EXPECT_NE(about.find("name art.pic\n"), std::string::npos) << about;
}

TEST_F(Keeping, TheFirstKeepRemovesWhatEndedProgramsLeftBesideTheirPictures)
{
    fs::create_directories(recovery);
    const std::string picture(pictureFileBytes, '\0');
    // Pid 1 always runs; no process has a number above the kernel's limit of 2^22.
    writeFileBytes(recovery / ".zel-99999999.pic.99999999.tmp", "cut short");
    writeFileBytes(recovery / ".zel-1.pic.1.tmp", "being written");
    writeFileBytes(recovery / "zel-99999998.txt", "kept 2026-01-01 10:00:00 +0000\n");
    writeFileBytes(recovery / "zel-5.pic", picture);
    writeFileBytes(recovery / "zel-5.txt", "kept 2026-01-01 10:00:00 +0000\n");
    PictureKeeper keeper(recovery, std::nullopt);
    keeper.pictureWhole(blank(), 0ms);
    keeper.pictureWhole(drawing(8), 1s);
    keeper.keepNow();
    const std::string own = "zel-" + std::to_string(getpid());
    std::vector<std::string> expected{".zel-1.pic.1.tmp", ".zel-recovery", own + ".pic",
                                      own + ".txt",       "zel-5.pic",     "zel-5.txt"};
    std::sort(expected.begin(), expected.end());  // this program's number may sort after 5
    EXPECT_EQ(filesThere(), expected);
}

TEST_F(Keeping, AFolderThatCannotBeMadeIsSaidOnceAndTriedAgainAtTheNextChange)
{
    writeFileBytes(folder.file("state"), "a file where the folder would go");
    testing::internal::CaptureStderr();
    PictureKeeper keeper(recovery, std::nullopt);
    keeper.pictureWhole(blank(), 0ms);
    keeper.pictureWhole(drawing(8), 1s);
    keeper.tick(5s);
    keeper.tick(6s);
    keeper.pictureWhole(drawing(16), 7s);
    keeper.tick(11s);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("zel: cannot keep the picture against a crash (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    fs::remove(folder.file("state"));
    keeper.pictureWhole(drawing(24), 12s);
    keeper.tick(16s);
    EXPECT_EQ(keptBody(keeper.picturePath()), bytesOf(drawing(24)));
}

// What a user (or anyone able to write the folder) put at the keeper's own temporary names is
// never written through, waited on or removed: a pipe, a hard link to another file, a name that
// looks like a scrap but does not parse. Keeping goes on beside them or fails with its one line.
TEST_F(Keeping, WhatSitsAtTheKeepersTemporaryNamesIsNeitherWrittenThroughNorWaitedOn)
{
    ASSERT_EQ(readyRecoveryFolder(recovery, FolderMaking::MakeWhenMissing), "");
    const std::string own = "zel-" + std::to_string(getpid());
    writeFileBytes(folder.file("elsewhere.txt"), "the user's file");
    fs::create_hard_link(folder.file("elsewhere.txt"),
                         recovery / ("." + own + ".pic." + std::to_string(getpid()) + ".tmp"));
    ASSERT_EQ(mkfifo((recovery / ("." + own + ".txt." + std::to_string(getpid()) + ".tmp")).c_str(), 0600), 0);
    writeFileBytes(recovery / ".x.tmp", "");
    testing::internal::CaptureStderr();
    {
        PictureKeeper keeper(recovery, std::nullopt);
        keeper.pictureWhole(blank(), 0ms);
        keeper.pictureWhole(drawing(8), 1s);
        keeper.keepNow();
        keeper.pictureWhole(drawing(16), 2s);
        keeper.keepNow();
        keeper.pictureStored("saved.pic", PictureStore::Saved, drawing(16));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("zel: cannot keep the picture against a crash (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(readFileBytes(folder.file("elsewhere.txt")), "the user's file");
    EXPECT_EQ(fs::hard_link_count(folder.file("elsewhere.txt")), 2u);
    EXPECT_EQ(readFileBytes(recovery / ".x.tmp"), "");

    // An own scrap of an earlier program of the same number is no obstacle.
    fs::remove_all(recovery);
    ASSERT_EQ(readyRecoveryFolder(recovery, FolderMaking::MakeWhenMissing), "");
    writeFileBytes(recovery / ("." + own + ".txt." + std::to_string(getpid()) + ".tmp"), "cut short");
    writeFileBytes(recovery / ".x.tmp", "");
    PictureKeeper keeper(recovery, std::nullopt);
    keeper.pictureWhole(blank(), 0ms);
    keeper.pictureWhole(drawing(8), 1s);
    keeper.keepNow();
    EXPECT_TRUE(keptBody(keeper.picturePath()) == bytesOf(drawing(8)));
    EXPECT_EQ(filesThere(), (std::vector<std::string>{".x.tmp", ".zel-recovery", own + ".pic", own + ".txt"}));
}

TEST_F(Keeping, AKeepFromASignalHandlerWritesThePendingPictureWhole)
{
    PictureKeeper keeper(recovery, std::nullopt);
    keeper.pictureWhole(blank(), 0ms);
    keeper.keepFromSignal();  // nothing pending yet, and the folder is not made
    EXPECT_FALSE(fs::exists(recovery));
    fs::create_directories(recovery);
    keeper.keepFromSignal();
    EXPECT_TRUE(filesThere().empty());
    keeper.pictureWhole(drawing(8), 1s);
    keeper.keepFromSignal();
    EXPECT_TRUE(keptBody(keeper.picturePath()) == bytesOf(drawing(8)));
    EXPECT_EQ(filesThere(), std::vector<std::string>{"zel-" + std::to_string(getpid()) + ".pic"});
    keeper.pictureStored("saved.pic", PictureStore::Saved, drawing(8));
}

}  // namespace
