#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "base/display_memory.h"
#include "files/picture_file.h"
#include "tests/files/file_fixture.h"
#include "tests/support/picture.h"

namespace {

char bodyByteOf(int i) { return static_cast<char>((i * 37 + 11) & 0xFF); }

// A picture file: the header's words, then `bodyBytes` bytes of a recognisable sequence.
std::string pictureBytes(int signature, int segment, int offset, int length, int bodyBytes)
{
    std::string bytes{static_cast<char>(signature),    static_cast<char>(segment & 0xFF),
                      static_cast<char>(segment >> 8), static_cast<char>(offset & 0xFF),
                      static_cast<char>(offset >> 8),  static_cast<char>(length & 0xFF),
                      static_cast<char>(length >> 8)};
    for (int i = 0; i < bodyBytes; ++i) bytes += bodyByteOf(i);
    return bytes;
}

void fillMemory(std::uint8_t value) { displayMemory().fill(value); }

using PictureFileTest = InTempFolder;

struct SavedPixel {
    const char* label;
    int x, y;
    int bodyIndex;  // -1: no pixel, the whole body is zero
    std::uint8_t bodyValue;
};

TEST_F(PictureFileTest, SaveWritesTheHeaderThenEveryByteOfDisplayMemory)
{
    const SavedPixel cases[] = {
        {"black screen", 0, 0, -1, 0},
        {"pixel (0, 0)", 0, 0, 0x0000, 0x80},
        {"pixel (639, 199)", 639, 199, 0x3F3F, 0x01},
        {"pixel (8, 1)", 8, 1, 0x2001, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fillMemory(0);
        if (c.bodyIndex >= 0) setPixelOf(displayMemory(), c.x, c.y, 1);
        writePictureFile("pic.pic");

        std::string expected = pictureHeader + std::string(displayMemoryBytes, '\0');
        if (c.bodyIndex >= 0) expected[pictureHeaderBytes + c.bodyIndex] = static_cast<char>(c.bodyValue);
        const std::string written = readFileBytes("pic.pic");
        ASSERT_EQ(written.size(), 16391u);
        EXPECT_TRUE(written == expected) << "first difference at file offset "
                                         << std::mismatch(written.begin(), written.end(), expected.begin()).first -
                                                written.begin();
    }
}

TEST_F(PictureFileTest, RoundTripKeepsAllBytesIncludingTheTailsOfBothBanks)
{
    DisplayMemory saved{};
    for (int i = 0; i < displayMemoryBytes; ++i) saved[i] = static_cast<std::uint8_t>(bodyByteOf(i));
    displayMemory() = saved;
    writePictureFile("round.pic");
    fillMemory(0);
    readPictureFile("round.pic");
    EXPECT_TRUE(displayMemory() == saved);
    EXPECT_TRUE(sameScreen(displayMemory(), saved));
    // The 192 unshown bytes at the end of each bank.
    for (int bank : {bankBytes - 192, displayMemoryBytes - 192}) {
        EXPECT_TRUE(std::equal(saved.begin() + bank, saved.begin() + bank + 192, displayMemory().begin() + bank));
    }
}

TEST_F(PictureFileTest, SavingOverALongerFileLeavesExactlyThePicture)
{
    writeFileBytes("pic.pic", std::string(20000, 'x'));
    fillMemory(0x5A);
    writePictureFile("pic.pic");
    EXPECT_EQ(readFileBytes("pic.pic"), pictureFileOf(displayMemory()));
    EXPECT_EQ(entries(), std::vector<std::string>{"pic.pic"});
}

struct HeaderCase {
    const char* label;
    int signature, segment, offset, length;
    int bodyBytes;  // bytes that follow the header in the file
    int fileBytes;  // the file cut to this size; -1 keeps it whole
    int expectedError;
};

TEST_F(PictureFileTest, LoadPlacesTheBodyWhereTheHeaderSaysAndNowhereElse)
{
    const HeaderCase cases[] = {
        {"a file as saved", 0xFD, 0xB800, 0, 0x4000, 0x4000, -1, 0},
        {"zero signature", 0x00, 0xB800, 0, 0x4000, 0x4000, -1, 0},
        {"other segment", 0xFD, 0x1234, 0, 0x4000, 0x4000, -1, 0},
        {"nine extra bytes are ignored", 0xFD, 0xB800, 0, 0x4000, 0x4009, -1, 0},
        {"length 0 loads nothing", 0xFD, 0xB800, 0, 0, 50, -1, 0},
        {"offset into the odd bank", 0xFD, 0xB800, 0x2000, 10, 10, -1, 0},
        {"100 body bytes of 16,384", 0xFD, 0xB800, 0, 0x4000, 100, -1, 54},
        {"header alone", 0xFD, 0xB800, 0, 0x4000, 0, -1, 54},
        {"3-byte file", 0xFD, 0xB800, 0, 0x4000, 0, 3, 54},
        {"empty file", 0xFD, 0xB800, 0, 0x4000, 0, 0, 54},
        {"past the end: the inside part is stored", 0xFD, 0xB800, 0x3FF0, 0x20, 0x20, -1, 0},
        {"past the end and short", 0xFD, 0xB800, 0x3FF0, 0x20, 0x18, -1, 54},
        {"offset beyond display memory", 0xFD, 0xB800, 0xFFFF, 0xFFFF, 0xFFFF, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string file = pictureBytes(c.signature, c.segment, c.offset, c.length, c.bodyBytes);
        if (c.fileBytes >= 0) file.resize(c.fileBytes);
        writeFileBytes("in.pic", file);

        // Reference: starting from a pattern, each body byte that is in the file, within the
        // header's length and inside display memory replaces one byte.
        DisplayMemory expected;
        expected.fill(0xA5);
        const int available = std::max(0, static_cast<int>(file.size()) - pictureHeaderBytes);
        if (file.size() >= 7) {
            for (int i = 0; i < std::min(c.length, available); ++i) {
                if (c.offset + i < displayMemoryBytes)
                    expected[c.offset + i] = static_cast<std::uint8_t>(bodyByteOf(i));
            }
        }

        fillMemory(0xA5);
        EXPECT_EQ(errorOf([] { readPictureFile("in.pic"); }), c.expectedError);
        EXPECT_TRUE(displayMemory() == expected);
    }
}

struct NameCase {
    std::string name;
    int expectedError;
};

TEST_F(PictureFileTest, BadNamesRaiseTheirErrorAndTouchNoFile)
{
    std::vector<NameCase> cases = {
        {"LPT1:", 5},
        {"lpt3:pic", 5},
        {"Com2:x", 5},
        {"KYBD:", 5},
        {"scrn:", 5},
        {"CONS:", 5},
        {"PIPE:a", 5},
        {"", 52},
        {"a\x01"
         "b",
         64},
        {"\x1f", 64},
        {"a\tb", 64},
        {"LPT4:", 64},
        {"1:pic", 64},
        {"ab:c", 64},
        {"C:a:b", 64},
    };
    for (char c : std::string("*?\"+,:;<=>[]|")) cases.push_back({std::string("pic") + c + "x", 64});

    writeFileBytes("keep", "old");
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(errorOf([&] { writePictureFile(c.name); }), c.expectedError);
        EXPECT_EQ(errorOf([&] { readPictureFile(c.name); }), c.expectedError);
        EXPECT_EQ(entries(), std::vector<std::string>{"keep"});
    }
}

TEST_F(PictureFileTest, NamesThatLookOddButAreAllowedAreUsedAsTyped)
{
    for (const std::string name : {"C:pic.pic", "LPT1", "LPT1.PIC", "pic.pic ", "my picture"}) {
        SCOPED_TRACE("name \"" + name + "\"");
        fillMemory(0x3C);
        writePictureFile(name);
        EXPECT_EQ(readFileBytes(name).size(), 16391u);
        fillMemory(0);
        readPictureFile(name);
        EXPECT_EQ(displayMemory()[100], 0x3C);
    }
}

enum class Operation { Read, Write };

struct HostFailure {
    const char* label;
    Operation operation;
    std::string name;
    int expectedError;
};

TEST_F(PictureFileTest, HostFailuresBecomeTheFileErrors)
{
    std::filesystem::create_directory("folder");
    writeFileBytes("plain", "x");
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    const int socketDescriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "socket");
    ASSERT_EQ(bind(socketDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink("/dev/zero", "zero.pic");
    const HostFailure cases[] = {
        {"missing file", Operation::Read, "absent.pic", 53},
        {"missing folder (read)", Operation::Read, "nowhere/pic.pic", 76},
        {"missing folder (write)", Operation::Write, "nowhere/pic.pic", 76},
        {"a file used as a folder (read)", Operation::Read, "plain/pic.pic", 76},
        {"a file used as a folder (write)", Operation::Write, "plain/pic.pic", 76},
        {"a folder (read)", Operation::Read, "folder", 75},
        {"a folder (write)", Operation::Write, "folder", 75},
        {"a pipe (read)", Operation::Read, "pipe", 5},
        {"a pipe (write)", Operation::Write, "pipe", 5},
        {"a socket (read)", Operation::Read, "socket", 5},
        {"a socket (write)", Operation::Write, "socket", 5},
        {"a device through a link (read)", Operation::Read, "zero.pic", 5},
        {"a device through a link (write)", Operation::Write, "zero.pic", 5},
        {"a read error of the device", Operation::Read, "/proc/self/mem", 57},
        {"a name too long", Operation::Write, std::string(300, 'n'), 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fillMemory(0x11);
        const int error = c.operation == Operation::Read ? errorOf([&] { readPictureFile(c.name); })
                                                         : errorOf([&] { writePictureFile(c.name); });
        EXPECT_EQ(error, c.expectedError);
        EXPECT_EQ(displayMemory()[0], 0x11);
    }
    close(socketDescriptor);
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "pipe", "plain", "socket", "zero.pic"}));
    EXPECT_TRUE(std::filesystem::is_fifo("pipe"));
    EXPECT_TRUE(std::filesystem::is_empty("folder"));
}

struct LockCase {
    const char* label;
    int heldLock;
    Operation operation;
    int expectedError;
};

TEST_F(PictureFileTest, ALockOfAnotherOpenerRefusesWhatItForbids)
{
    const LockCase cases[] = {
        {"a writer's lock stops reading", LOCK_EX, Operation::Read, 70},
        {"a writer's lock stops writing", LOCK_EX, Operation::Write, 70},
        {"a reader's lock stops writing", LOCK_SH, Operation::Write, 70},
        {"a reader's lock lets others read", LOCK_SH, Operation::Read, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fillMemory(0x77);
        writePictureFile("shared.pic");
        const std::string before = readFileBytes("shared.pic");
        const int other = open("shared.pic", O_RDONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(flock(other, c.heldLock), 0);
        fillMemory(0x22);
        const int error = c.operation == Operation::Read ? errorOf([] { readPictureFile("shared.pic"); })
                                                         : errorOf([] { writePictureFile("shared.pic"); });
        close(other);
        EXPECT_EQ(error, c.expectedError);
        EXPECT_EQ(readFileBytes("shared.pic"), before);
        EXPECT_EQ(displayMemory()[0], c.expectedError ? 0x22 : 0x77);
        EXPECT_EQ(entries(), std::vector<std::string>{"shared.pic"});
    }
}

TEST_F(PictureFileTest, AFailedSaveLeavesThePreviousFileAsItWas)
{
    struct Case {
        const char* label;
        ChildLimit limit;
        long value;
        int expectedError;
    };
    const Case cases[] = {
        {"disk full in the header", ChildLimit::FileSizeBytes, 3, 61},
        {"disk full in the body", ChildLimit::FileSizeBytes, 10000, 61},
        {"no file handle left", ChildLimit::OpenFiles, 16, 67},
    };
    const std::string old = "an older picture that must survive";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFileBytes("pic.pic", old);
        fillMemory(0x66);
        EXPECT_EQ(errorInChild(c.limit, c.value, [] { writePictureFile("pic.pic"); }), c.expectedError);
        EXPECT_EQ(readFileBytes("pic.pic"), old);
        EXPECT_EQ(errorInChild(c.limit, c.value, [] { writePictureFile("new.pic"); }), c.expectedError);
        EXPECT_EQ(entries(), std::vector<std::string>{"pic.pic"});
    }
}

TEST_F(PictureFileTest, ASavedFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask)
{
    for (const mode_t mode : {0640, 0604, 0755, 0600, 04755, 02750}) {
        SCOPED_TRACE(mode);
        writeFileBytes("kept.pic", "old");
        ASSERT_EQ(chmod("kept.pic", mode), 0);
        writePictureFile("kept.pic");
        struct stat status {};
        ASSERT_EQ(stat("kept.pic", &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
    }
    const mode_t previous = umask(027);
    writePictureFile("fresh.pic");
    umask(previous);
    struct stat status {};
    ASSERT_EQ(stat("fresh.pic", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(PictureFileTest, SavingThroughALinkReplacesTheFileItNames)
{
    std::filesystem::create_directory("real");
    writeFileBytes("real/pic.pic", "old");
    std::filesystem::create_symlink("real/pic.pic", "link.pic");
    fillMemory(0x42);
    writePictureFile("link.pic");
    EXPECT_TRUE(std::filesystem::is_symlink("link.pic"));
    EXPECT_EQ(readFileBytes("real/pic.pic"), pictureFileOf(displayMemory()));
    EXPECT_EQ(entries("real"), std::vector<std::string>{"pic.pic"});

    std::filesystem::create_symlink("real/new.pic", "dangling.pic");
    writePictureFile("dangling.pic");
    EXPECT_TRUE(std::filesystem::is_symlink("dangling.pic"));
    EXPECT_EQ(readFileBytes("real/new.pic"), pictureFileOf(displayMemory()));
}

struct CaseMatch {
    const char* label;
    std::vector<std::string> files;  // each filled with its index + 1
    std::string typed;
    int expectedFill;  // the file that loaded; 0 for none
    int expectedError;
};

TEST_F(PictureFileTest, ANameWithNoExactFileTakesTheOneFileThatMatchesIgnoringCase)
{
    const CaseMatch cases[] = {
        {"upper-case file, lower-case name", {"PIC.PIC"}, "pic.pic", 1, 0},
        {"lower-case file, upper-case name", {"pic.pic"}, "PIC.PIC", 1, 0},
        {"mixed case", {"Pic.Pic"}, "pIC.pIc", 1, 0},
        {"the exact name wins", {"PIC.PIC", "pic.pic"}, "pic.pic", 2, 0},
        {"two candidates, neither exact", {"PIC.PIC", "pic.pic"}, "Pic.pic", 0, 53},
        {"in a folder", {"sub/PIC.PIC"}, "sub/pic.pic", 1, 0},
        {"folders are not matched by case", {"sub/PIC.PIC"}, "SUB/PIC.PIC", 0, 76},
        {"no such file in any case", {"other.pic"}, "pic.pic", 0, 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all("sub");
        for (const auto& name : entries()) std::filesystem::remove(name);
        std::filesystem::create_directory("sub");
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            fillMemory(static_cast<std::uint8_t>(i + 1));
            writePictureFile(c.files[i]);
        }
        fillMemory(0);
        EXPECT_EQ(errorOf([&] { readPictureFile(c.typed); }), c.expectedError);
        EXPECT_EQ(displayMemory()[0], c.expectedFill);
    }
}

}  // namespace
