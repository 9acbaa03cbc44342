// Saves that keep what the old file is: its other hard links, its owner, and a file that may be
// written in a folder that may not. Such a file is written in place over a copy kept under
// $XDG_STATE_HOME/zel/, which is gone after the save, and a save that fails puts the old bytes back.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/kept_copies.h"
#include "files/picture_file.h"
#include "tests/files/file_fixture.h"
#include "tests/support/picture.h"

namespace {

std::string savedPicture() { return pictureFileOf(displayMemory()); }

class SaveKeeps : public InTempFolder {
protected:
    void SetUp() override
    {
        InTempFolder::SetUp();
        std::filesystem::create_directory(folder.file("state"));
        setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
        for (std::size_t i = 0; i < displayMemory().size(); ++i)
            displayMemory()[i] = static_cast<std::uint8_t>(i * 5 + 3);
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        InTempFolder::TearDown();
    }
    bool noCopyLeft() const
    {
        const std::string kept = folder.file("state/zel");
        return !std::filesystem::exists(kept) || std::filesystem::is_empty(kept);
    }
};

TEST_F(SaveKeeps, AFileWithAnotherHardLinkIsWrittenInPlaceSoBothNamesShowTheNewPicture)
{
    std::filesystem::create_directory("other");
    writeFileBytes("pic.pic", "an older, shorter picture");
    std::filesystem::create_hard_link("pic.pic", "other/same.pic");
    struct stat before {};
    stat("pic.pic", &before);
    writePictureFile("pic.pic");
    EXPECT_EQ(readFileBytes("pic.pic"), savedPicture());
    EXPECT_EQ(readFileBytes("other/same.pic"), savedPicture());
    EXPECT_EQ(std::filesystem::hard_link_count("pic.pic"), 2u);
    struct stat after {};
    stat("pic.pic", &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(noCopyLeft());
    EXPECT_EQ(entries(), (std::vector<std::string>{"other", "pic.pic", "state"}));
}

struct CutShortCase {
    const char* what;
    std::size_t olderBytes;
    long limitBytes;
};

// A write cut short by the file size limit (as a full disk would): whether the record of the save,
// the copy of the old bytes or the file itself cannot be written whole, the save raises 61, the
// old bytes are there, the links stay, and nothing is left in the state folder.
TEST_F(SaveKeeps, AnInPlaceSaveCutShortKeepsTheOldBytesAndLeavesNoCopy)
{
    const std::vector<CutShortCase> cases{
        {"no room for the record", 107, 8192},
        {"no room for the copy of an older, longer picture", 30000, 20000},
    };
    for (const CutShortCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string older = pictureHeader + std::string(c.olderBytes - pictureHeader.size(), '\x77');
        writeFileBytes("pic.pic", older);
        std::filesystem::remove("same.pic");
        std::filesystem::create_hard_link("pic.pic", "same.pic");
        EXPECT_EQ(errorInChild(ChildLimit::FileSizeBytes, c.limitBytes, [] { writePictureFile("pic.pic"); }), 61);
        EXPECT_EQ(readFileBytes("pic.pic"), older);
        EXPECT_EQ(readFileBytes("same.pic"), older);
        EXPECT_EQ(std::filesystem::hard_link_count("pic.pic"), 2u);
        EXPECT_TRUE(noCopyLeft()) << entries("state/zel").size();
    }
}

struct LeftCase {
    const char* what;
    std::string older;
    std::string newer;
    std::optional<std::string> now;  // the file as the killed save left it; nullopt: removed since
    std::string after;               // the file once settled
    bool copyStays;
    const char* saying;  // the line, with {file} for the file and {copy} for the copy
};

std::string replaced(std::string text, const std::string& file, const std::string& copy)
{
    // Placeholders no temporary folder's name can hold, so a path is never mistaken for one.
    text.replace(text.find("{file}"), 6, file);
    if (const auto at = text.find("{copy}"); at != std::string::npos) text.replace(at, 6, copy);
    return text;
}

// What a save killed part-way through an in-place write left, as the next start finds it: a file
// each of whose bytes is its new or its old one is mended from the copy; a file that is whole
// needs the copy no more; a file changed or removed since keeps the copy beside it.
TEST_F(SaveKeeps, TheNextStartMendsAFileAKilledInPlaceSaveLeftPartWritten)
{
    const std::string older = pictureHeader + std::string(16384, 'o');
    const std::string newer = pictureHeader + std::string(16384, 'n');
    const std::string shortOlder = pictureHeader + "old";
    const std::vector<LeftCase> cases{
        {"saved whole", older, newer, newer, newer, false,
         "zel: {file} is whole (saved) though its save was cut short; the kept copy {copy} is removed\n"},
        {"not yet written", older, newer, older, older, false,
         "zel: {file} is whole (not yet written) though its save was cut short; the kept copy {copy} is removed\n"},
        {"new bytes over the first half", older, newer, newer.substr(0, 8199) + older.substr(8199), older, false,
         "zel: {file} was left part-written by a save cut short; its earlier bytes are back from {copy}\n"},
        {"a longer new picture, cut short", shortOlder, newer, newer.substr(0, 9000), shortOlder, false,
         "zel: {file} was left part-written by a save cut short; its earlier bytes are back from {copy}\n"},
        {"changed since", older, newer, older.substr(0, 100) + "x" + older.substr(101),
         older.substr(0, 100) + "x" + older.substr(101), true,
         "zel: {file} changed after a save of it was cut short; its earlier bytes stay in {copy}\n"},
        {"removed since", older, newer, std::nullopt, "", true,
         "zel: {file} is gone since a save of it was cut short; its earlier bytes stay in {copy}\n"},
    };
    const std::string target = folder.file("pic.pic");
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string copyPath;
        {
            KeptCopy copy(target);
            const std::string_view pieces[] = {c.newer};
            copy.write(c.older, pieces);
            copy.keep();  // as a kill leaves them
            copyPath = copy.copyPath();
        }
        if (c.now) writeFileBytes(target, *c.now);
        else std::filesystem::remove(target);
        std::ostringstream told;
        settleInterruptedSaves(told);
        EXPECT_EQ(told.str(), replaced(c.saying, target, copyPath));
        EXPECT_TRUE(readFileBytes(target) == c.after);
        EXPECT_EQ(std::filesystem::exists(copyPath), c.copyStays);
        if (c.copyStays) {
            EXPECT_TRUE(readFileBytes(copyPath) == c.older);
        }
        std::filesystem::remove(copyPath);
        EXPECT_TRUE(noCopyLeft());
        std::ostringstream again;
        settleInterruptedSaves(again);
        EXPECT_EQ(again.str(), "");
    }
}

// The program itself settles at its start what a save of an ended program left: here a child
// wrote the record and the copy as an in-place save does and ended before the file was whole.
TEST_F(SaveKeeps, AStartOfTheProgramPutsBackTheOldBytesOfAFileAKilledSaveLeftPartWritten)
{
    const std::string older = pictureHeader + std::string(16384, 'o');
    const std::string newer = pictureHeader + std::string(16384, 'n');
    const std::string target = folder.file("pic.pic");
    writeFileBytes(target, newer.substr(0, 4096) + older.substr(4096));
    std::filesystem::create_hard_link(target, "same.pic");
    const pid_t child = fork();
    if (child == 0) {
        KeptCopy copy(target);
        const std::string_view pieces[] = {newer};
        copy.write(older, pieces);
        copy.keep();
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(noCopyLeft());
    writeFileBytes("s.txt", "hold 1\n");
    const ZelRun run = runZelWith({"--headless", "--script", "s.txt"}, &folder);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(
        run.output.find("zel: " + target + " was left part-written by a save cut short; its earlier bytes are back"),
        std::string::npos)
        << run.output;
    EXPECT_TRUE(readFileBytes(target) == older);
    EXPECT_TRUE(readFileBytes("same.pic") == older);
    EXPECT_TRUE(noCopyLeft());
}

// Runs `operation` in a child as another user: as root the child becomes `nobody`; as anyone
// else it stays this user (the cases that need another owner are then skipped).
int errorAsAnotherUser(const std::function<void()>& operation)
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        _exit(errorOf(operation));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SaveKeeps, AWritableFileInAFolderThatIsNotWritableIsSavedInPlace)
{
    std::filesystem::create_directory("shut");
    writeFileBytes("shut/pic.pic", "old");
    chmod(folder.path().c_str(), 0755);
    chmod("shut/pic.pic", 0666);
    chmod(folder.file("state").c_str(), 0777);
    if (geteuid() != 0) chmod("shut", 0555);
    EXPECT_EQ(errorAsAnotherUser([] { writePictureFile("shut/pic.pic"); }), 0);
    chmod("shut", 0755);
    EXPECT_EQ(readFileBytes("shut/pic.pic"), savedPicture());
    EXPECT_EQ(entries("shut"), std::vector<std::string>{"pic.pic"});
    EXPECT_TRUE(noCopyLeft());
    // A new file cannot be made there: the folder refuses it.
    if (geteuid() != 0) chmod("shut", 0555);
    EXPECT_EQ(errorAsAnotherUser([] { writePictureFile("shut/new.pic"); }), 75);
    chmod("shut", 0755);
}

TEST_F(SaveKeeps, AFileOfAnotherOwnerThatThisUserMayWriteKeepsItsOwnerAndGroup)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another owner, which only root can make here";
    std::filesystem::create_directory("shared");
    chown("shared", 65534, 65534);
    writeFileBytes("shared/pic.pic", "old");
    chmod("shared/pic.pic", 0666);
    chmod(folder.path().c_str(), 0755);
    chmod(folder.file("state").c_str(), 0777);
    EXPECT_EQ(errorAsAnotherUser([] { writePictureFile("shared/pic.pic"); }), 0);
    struct stat after {};
    stat("shared/pic.pic", &after);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(readFileBytes("shared/pic.pic"), savedPicture());
    EXPECT_EQ(entries("shared"), std::vector<std::string>{"pic.pic"});
    EXPECT_TRUE(noCopyLeft());
}

}  // namespace
