// Saves that keep what the old file is: its other hard links, its owner, and a file that may be
// written in a folder that may not. Such a file is written in place over a copy kept under
// $XDG_STATE_HOME/zel/, which is gone after the save, and a save that fails puts the old bytes back.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files/picture_file.h"
#include "services/display_memory.h"
#include "services/error.h"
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

// A write cut short by the file size limit: the old bytes come back, the links stay, no copy stays.
TEST_F(SaveKeeps, AnInPlaceSaveThatFailsPutsTheOldBytesBack)
{
    const std::string older = pictureHeader + std::string(100, '\x77');
    writeFileBytes("pic.pic", older);
    std::filesystem::create_hard_link("pic.pic", "same.pic");
    EXPECT_EQ(errorInChild(ChildLimit::FileSizeBytes, 8192, [] { writePictureFile("pic.pic"); }), 61);
    EXPECT_EQ(readFileBytes("pic.pic"), older);
    EXPECT_EQ(readFileBytes("same.pic"), older);
    EXPECT_EQ(std::filesystem::hard_link_count("pic.pic"), 2u);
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
