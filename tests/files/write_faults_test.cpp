// Saves that fail part-way: the host refuses to let a file grow past a byte count (the file size
// limit of a child process, as a full disk would), and the older file must come through
// byte for byte, with no new file or scrap left in its folder.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/loader_program.h"
#include "files/picture_file.h"
#include "services/display_memory.h"
#include "tests/files/file_fixture.h"

namespace {

// An older picture with bytes of its own, longer than a saved one.
std::string olderPicture()
{
    std::string bytes("\xFD\x00\xB8\x00\x00\x00\x40", 7);
    for (int i = 0; i < 16400; ++i) bytes += static_cast<char>((i * 13 + 5) & 0xFF);
    return bytes;
}

std::string pictureOfMemory()
{
    const DisplayMemory& memory = displayMemory();
    return std::string("\xFD\x00\xB8\x00\x00\x00\x40", 7) +
           std::string(reinterpret_cast<const char*>(memory.data()), memory.size());
}

struct Writer {
    const char* label;
    std::function<void(const std::string&)> write;
    std::function<std::string()> written;  // the complete file
};

using WriteFaults = InTempFolder;

TEST_F(WriteFaults, ASaveCutShortKeepsTheOlderFileAndLeavesNoScrap)
{
    for (std::size_t i = 0; i < displayMemory().size(); ++i) displayMemory()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const Writer writers[] = {
        {"picture", [](const std::string& name) { writePictureFile(name); }, pictureOfMemory},
        {"loader", [](const std::string& name) { writeLoaderFile(name); }, [] { return expectedLoaderProgram; }},
    };
    const std::string older = olderPicture();
    std::filesystem::create_directory("pics");
    for (const auto& writer : writers) {
        const std::string complete = writer.written();
        for (const long limit : {0L, 1L, 7L, 8192L, 16390L, 16391L}) {
            SCOPED_TRACE(std::string(writer.label) + " limited to " + std::to_string(limit) + " bytes");
            const bool fits = static_cast<long>(complete.size()) <= limit;
            const int expectedError = fits ? 0 : 61;
            writeFileBytes("old.pic", older);
            writeFileBytes("pics/old.pic", older);

            EXPECT_EQ(errorInChild(ChildLimit::FileSizeBytes, limit, [&] { writer.write("old.pic"); }), expectedError);
            EXPECT_EQ(errorInChild(ChildLimit::FileSizeBytes, limit, [&] { writer.write("pics/old.pic"); }),
                      expectedError);
            EXPECT_EQ(errorInChild(ChildLimit::FileSizeBytes, limit, [&] { writer.write("pics/new.pic"); }),
                      expectedError);

            const std::string kept = fits ? complete : older;
            EXPECT_EQ(readFileBytes("old.pic"), kept);
            EXPECT_EQ(readFileBytes("pics/old.pic"), kept);
            EXPECT_EQ(entries(), (std::vector<std::string>{"old.pic", "pics"}));
            if (fits) {
                EXPECT_EQ(readFileBytes("pics/new.pic"), complete);
                EXPECT_EQ(entries("pics"), (std::vector<std::string>{"new.pic", "old.pic"}));
                std::filesystem::remove("pics/new.pic");
            } else {
                EXPECT_EQ(entries("pics"), std::vector<std::string>{"old.pic"});
            }
        }
    }
}

}  // namespace
