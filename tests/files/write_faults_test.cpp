// Saves and exports that fail part-way: the host refuses to let a file grow past a byte count
// (the file size limit of a child process, as a full disk would), and the older file must come
// through byte for byte, with no new file or scrap left in its folder.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/convert.h"
#include "files/loader_program.h"
#include "files/picture_file.h"
#include "files/png_image.h"
#include "tests/files/file_fixture.h"
#include "tests/support/picture.h"

namespace {

// An older picture with bytes of its own, longer than a saved one.
std::string olderPicture()
{
    std::string bytes = pictureHeader;
    for (int i = 0; i < 16400; ++i) bytes += static_cast<char>((i * 13 + 5) & 0xFF);
    return bytes;
}

std::string pictureOfMemory() { return pictureFileOf(displayMemory()); }

// Exports in/source.pic as a PNG named `name`, raising the error number that convert's one line
// of failure names.
void exportRaisingItsError(const std::string& name)
{
    std::ostringstream errors;
    if (runConvert({"in/source.pic", name}, errors) == 0) return;
    const std::string text = errors.str();
    const auto at = text.rfind("(error ");
    raiseError(at == std::string::npos ? -1 : std::stoi(text.substr(at + 7)));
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
    std::filesystem::create_directory("in");
    writeFileBytes("in/source.pic", pictureOfMemory());
    const Writer writers[] = {
        {"picture", [](const std::string& name) { writePictureFile(name); }, pictureOfMemory},
        {"loader", [](const std::string& name) { writeLoaderFile(name); }, [] { return expectedLoaderProgram; }},
        {"PNG export", exportRaisingItsError, [] { return encodePng(displayMemory(), PngLayout::ScreenPixels); }},
    };
    const std::string older = olderPicture();
    std::filesystem::create_directory("pics");
    for (const auto& writer : writers) {
        const std::string complete = writer.written();
        const long last = static_cast<long>(complete.size());
        for (const long limit : {0L, 1L, 7L, 8192L, 16390L, 16391L, last - 1, last}) {
            SCOPED_TRACE(std::string(writer.label) + " limited to " + std::to_string(limit) + " bytes");
            const bool fits = last <= limit;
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
            EXPECT_EQ(entries(), (std::vector<std::string>{"in", "old.pic", "pics"}));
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
