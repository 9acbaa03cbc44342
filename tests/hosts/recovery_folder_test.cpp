#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hosts/recovery_folder.h"
#include "tests/support/zel_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct NameCase {
    const char* name;
    bool ours;
    const char* stem;  // when ours
    const char* extension;
    long writerPid;  // 0: not a file being written
};

TEST(RecoveryFolder, OnlyNamesOfTheKeepersOwnPatternAreItsOwn)
{
    const NameCase cases[] = {
        {"zel-4242.pic", true, "zel-4242", ".pic", 0},
        {"zel-4242.txt", true, "zel-4242", ".txt", 0},
        {"zel-tab-k3x9q0.pic", true, "zel-tab-k3x9q0", ".pic", 0},
        {"last-quit.txt", true, "last-quit", ".txt", 0},
        {"left-1797834341853-zel-42.pic", true, "left-1797834341853-zel-42", ".pic", 0},
        {".zel-4242.pic.4242.tmp", true, "zel-4242", ".pic", 4242},
        {".last-quit.txt.7.tmp", true, "last-quit", ".txt", 7},
        {"notes.txt", false, "", "", 0},
        {"art.pic", false, "", "", 0},
        {"zel-.pic", false, "", "", 0},
        {"zel-Art.pic", false, "", "", 0},
        {"zel-1.pic.bak", false, "", "", 0},
        {"zel-1.png", false, "", "", 0},
        {"left-x-zel-1.pic", false, "", "", 0},
        {"left--zel-1.pic", false, "", "", 0},
        {".x.tmp", false, "", "", 0},
        {".tmp", false, "", "", 0},
        {".zel-1.pic.tmp", false, "", "", 0},
        {".zel-1.pic.12a.tmp", false, "", "", 0},
        {".zel-1.pic.99999999999.tmp", false, "", "", 0},
        {".notes.txt.5.tmp", false, "", "", 0},
        {".zel-recovery", false, "", "", 0},
        {"zel-0123456789012345678901234567890123456789x.pic", false, "", "", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<KeptName> kept = parseKeptName(c.name);
        ASSERT_EQ(kept.has_value(), c.ours);
        if (!kept) continue;
        EXPECT_EQ(kept->stem, c.stem);
        EXPECT_EQ(kept->extension, c.extension);
        EXPECT_EQ(kept->writerPid.value_or(0), c.writerPid);
    }
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename()] = entry.is_regular_file() ? readFileBytes(entry.path()) : "(not a file)";
    return files;
}

struct FolderCase {
    const char* what;
    std::map<std::string, std::string> files;  // what the folder holds first
    unsigned mode;
    const char* refusalEnd;  // "" when the folder is taken on
};

TEST(RecoveryFolder, AFolderIsTakenOnOnlyWhenItHoldsNothingButTheKeepersFilesAndOnlyThisUserMayWriteIt)
{
    const std::string picture(keptPictureBytes, '\0');
    const std::vector<FolderCase> cases{
        {"empty", {}, 0700, ""},
        {"an earlier run's files, from before folders were marked",
         {{"zel-5.pic", picture}, {"zel-5.txt", "kept\n"}, {"last-quit.pic", picture}},
         0755,
         ""},
        {"a user's notes",
         {{"zel-5.pic", picture}, {"notes.txt", "my notes\n"}},
         0700,
         " holds files ZEL did not put there (notes.txt among them): name a new or empty folder"},
        {"a hidden file not of the pattern",
         {{".x.tmp", ""}},
         0700,
         " holds files ZEL did not put there (.x.tmp among them): name a new or empty folder"},
        {"writable by the group",
         {},
         0770,
         " may be written by other users (mode 0770): pictures are kept only where you alone can write"},
        {"writable by everyone, even when marked",
         {{".zel-recovery", "x"}},
         01777,
         " may be written by other users (mode 1777): pictures are kept only where you alone can write"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path kept = folder.file("kept");
        fs::create_directory(kept);
        for (const auto& [name, bytes] : c.files) writeFileBytes(kept / name, bytes);
        chmod(kept.c_str(), c.mode);
        const std::string refusal = readyRecoveryFolder(kept, FolderMaking::LeaveMissing);
        std::map<std::string, std::string> expected = c.files;
        if (*c.refusalEnd) {
            EXPECT_EQ(refusal, "the recovery folder " + kept.string() + c.refusalEnd);
        } else {
            EXPECT_EQ(refusal, "");
            expected.emplace(".zel-recovery", "ZEL keeps unsaved pictures here and touches no other file.\n");
        }
        EXPECT_EQ(contentsOf(kept), expected);
        chmod(kept.c_str(), 0700);
    }
}

TEST(RecoveryFolder, AMissingFolderIsMadeForThisUserOnlyWhenAKeepNeedsIt)
{
    TempFolder folder;
    const fs::path kept = folder.file("state/zel/recovery");
    EXPECT_EQ(readyRecoveryFolder(kept, FolderMaking::LeaveMissing), "");
    EXPECT_FALSE(fs::exists(folder.file("state")));
    EXPECT_EQ(readyRecoveryFolder(kept, FolderMaking::MakeWhenMissing), "");
    struct stat status {};
    ASSERT_EQ(stat(kept.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::is_regular_file(kept / ".zel-recovery"));

    writeFileBytes(folder.file("plain"), "a file");
    EXPECT_EQ(readyRecoveryFolder(folder.file("plain"), FolderMaking::MakeWhenMissing),
              "the recovery folder " + folder.file("plain") + " is not a folder");
}

TEST(RecoveryFolder, AFolderOfAnotherUserIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs a folder of another owner, which only root can make here";
    TempFolder folder;
    const fs::path kept = folder.file("kept");
    fs::create_directory(kept);
    ASSERT_EQ(chown(kept.c_str(), 65534, 65534), 0);
    EXPECT_EQ(readyRecoveryFolder(kept, FolderMaking::LeaveMissing),
              "the recovery folder " + kept.string() +
                  " belongs to another user: pictures are kept only in a folder of your own");
    EXPECT_FALSE(fs::exists(kept / ".zel-recovery"));
}

struct ScrapCase {
    const char* what;
    std::string scrap;  // the hidden file's bytes
    bool newerThanPicture;
    bool becomesThePicture;
};

// Pid 1 always runs; no process has a number above the kernel's limit of 2^22.
TEST(RecoveryFolder, AKilledKeepsWholeNewerPictureBecomesThePictureAndAnyOtherScrapGoes)
{
    const std::string older = std::string(keptPictureHeader, sizeof keptPictureHeader) + std::string(16384, '\x11');
    const std::string newer = std::string(keptPictureHeader, sizeof keptPictureHeader) + std::string(16384, '\x22');
    const std::vector<ScrapCase> cases{
        {"a whole newer picture", newer, true, true},
        {"a whole picture older than the kept one", newer, false, false},
        {"cut short", newer.substr(0, 9000), true, false},
        {"no picture header", std::string(keptPictureBytes, '\x22'), true, false},
        {"empty", "", true, false},
    };
    for (const ScrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path kept = folder.file("kept");
        fs::create_directory(kept);
        writeFileBytes(kept / "zel-99999999.pic", older);
        writeFileBytes(kept / "zel-99999999.txt", "kept 2026-01-01 10:00:00 +0000\n");
        writeFileBytes(kept / ".zel-99999999.pic.99999999.tmp", c.scrap);
        writeFileBytes(kept / ".zel-99999999.txt.99999999.tmp", "kept 2026-01-01 10:00:03 +0000\n");
        writeFileBytes(kept / ".zel-1.pic.1.tmp", c.scrap);  // its writer still runs
        writeFileBytes(kept / ".x.tmp", "the user's");
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(kept / "zel-99999999.pic", now - 10s);
        fs::last_write_time(kept / ".zel-99999999.pic.99999999.tmp", c.newerThanPicture ? now : now - 20s);
        tidyRecoveryFolder(kept);
        const std::map<std::string, std::string> expected{
            {".x.tmp", "the user's"},
            {".zel-1.pic.1.tmp", c.scrap},
            {"zel-99999999.pic", c.becomesThePicture ? newer : older},
            {"zel-99999999.txt", "kept 2026-01-01 10:00:00 +0000\n"},
        };
        EXPECT_EQ(contentsOf(kept), expected);
    }
}

TEST(RecoveryFolder, AWholeKeepOfAnEndedProgramWithoutAPictureYetBecomesIt)
{
    TempFolder folder;
    const fs::path kept = folder.file("kept");
    fs::create_directory(kept);
    const std::string picture = std::string(keptPictureHeader, sizeof keptPictureHeader) + std::string(16384, '\x33');
    writeFileBytes(kept / ".zel-99999999.pic.99999999.tmp", picture);
    tidyRecoveryFolder(kept);
    EXPECT_EQ(contentsOf(kept), (std::map<std::string, std::string>{{"zel-99999999.pic", picture}}));
}

}  // namespace
