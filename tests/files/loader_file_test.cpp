#include <string>

#include "files/loader_program.h"
#include "tests/files/file_fixture.h"

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

using LoaderFileTest = InTempFolder;

TEST_F(LoaderFileTest, TheLoaderIsTwentyTwoLinesByteForByteOverAnyOlderFile)
{
    writeFileBytes("loader.bas", std::string(5000, 'z'));
    writeLoaderFile("loader.bas");
    const std::string written = readFileBytes("loader.bas");
    EXPECT_EQ(written, expectedLoaderProgram);

    const auto lines = linesOf(written);
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[17].size(), 38u);
    EXPECT_EQ(std::count(lines[17].begin(), lines[17].end(), '"'), 4);
    for (const auto& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    for (int credit : {4, 5}) EXPECT_EQ(lines[credit].substr(0, 9), credit == 4 ? "1030 REM " : "1040 REM ");
}

TEST_F(LoaderFileTest, LoaderNamesAndHostFailuresRaiseTheLoaderErrors)
{
    struct Case {
        std::string name;
        int expectedError;
    };
    const Case cases[] = {
        {"", 52}, {"LPT1:", 68}, {"cons:x", 68}, {"a?b", 64}, {"a,b", 64}, {"nowhere/l.bas", 76}, {".", 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        EXPECT_EQ(errorOf([&] { writeLoaderFile(c.name); }), c.expectedError);
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(LoaderFileTest, AFailedLoaderWriteKeepsTheOlderFile)
{
    writeFileBytes("loader.bas", "10 PRINT 1\r\n");
    EXPECT_EQ(errorInChild(ChildLimit::FileSizeBytes, 200, [] { writeLoaderFile("loader.bas"); }), 61);
    EXPECT_EQ(errorInChild(ChildLimit::OpenFiles, 16, [] { writeLoaderFile("loader.bas"); }), 67);
    EXPECT_EQ(readFileBytes("loader.bas"), "10 PRINT 1\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"loader.bas"});
}

}  // namespace
