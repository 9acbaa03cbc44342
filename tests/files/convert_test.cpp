#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "files/png_image.h"
#include "tests/files/png_samples.h"
#include "tests/support/picture.h"
#include "tests/support/script_snippets.h"
#include "tests/support/zel_run.h"

namespace {

constexpr int shownBankBytes = bytesPerRow * screenHeight / 2;

// A picture file whose every byte is random, the unseen tails of both banks included.
std::string randomPictureFile(unsigned seed)
{
    std::mt19937 random(seed);
    std::string body(displayMemoryBytes, '\0');
    for (char& byte : body) byte = static_cast<char>(random());
    return pictureHeader + body;
}

std::string withTailsZeroed(std::string file)
{
    for (int bank = 0; bank < 2; ++bank) {
        const int start = 7 + bank * bankBytes + shownBankBytes;
        file.replace(start, bankBytes - shownBankBytes, std::string(bankBytes - shownBankBytes, '\0'));
    }
    return file;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        result.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Convert, ExportThenImportGivesTheSavedPictureByteForByteWithTheUnseenTailsZeroed)
{
    for (const char* view : {"", "--view"}) {
        TempFolder folder;
        const std::string picture = randomPictureFile(21);
        writeFileBytes(folder.file("in.pic"), picture);
        std::vector<std::string> toPng{"convert", "in.pic", "out.png"};
        if (*view) toPng.insert(toPng.begin() + 1, view);
        const ZelRun exported = runZelWith(toPng, &folder);
        ASSERT_EQ(exported.exitStatus, 0) << exported.output;
        const ZelRun imported = runZelWith({"convert", "out.png", "back.pic"}, &folder);
        ASSERT_EQ(imported.exitStatus, 0) << imported.output;
        EXPECT_EQ(readFileBytes(folder.file("back.pic")), withTailsZeroed(picture)) << view;
        EXPECT_EQ(readFileBytes(folder.file("in.pic")), picture);
    }
}

TEST(Convert, BatchWritesEachOutputIntoTheFolderAndReportsEachFailureOnOneLine)
{
    TempFolder folder;
    const std::string picture = randomPictureFile(22);
    writeFileBytes(folder.file("drawn.pic"), picture);
    const std::string png = encodePng(DisplayMemory{}, PngLayout::ScreenPixels);
    writeFileBytes(folder.file("blank.png"), png);
    writeFileBytes(folder.file("cut.png"), png.substr(0, png.size() / 2));
    writeFileBytes(folder.file("short.pic"), pictureHeader + "tiny");
    std::filesystem::create_directory(folder.file("out"));

    const ZelRun run =
        runZelWith({"convert", "-o", "out", "drawn.pic", "cut.png", "blank.png", "missing.png", "short.pic"}, &folder);
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> reported = lines(run.output);
    ASSERT_EQ(reported.size(), 3u) << run.output;
    EXPECT_TRUE(reported[0].starts_with("cut.png: ")) << reported[0];
    EXPECT_TRUE(reported[1].starts_with("missing.png: ")) << reported[1];
    EXPECT_TRUE(reported[2].starts_with("short.pic: ")) << reported[2];
    EXPECT_EQ(entries(folder.file("out")), (std::vector<std::string>{"blank.pic", "drawn.png"}));
    EXPECT_EQ(readFileBytes(folder.file("out/blank.pic")), pictureHeader + std::string(displayMemoryBytes, '\0'));
    EXPECT_EQ(decodePng(readFileBytes(folder.file("out/drawn.png")), Reduction::Threshold),
              memoryOf(withTailsZeroed(picture).substr(7)));
}

TEST(Convert, BatchOfGoodInputsExitsWithZeroAndSaysNothing)
{
    TempFolder folder;
    writeFileBytes(folder.file("a.pic"), randomPictureFile(23));
    writeFileBytes(folder.file("b.pic"), randomPictureFile(24));
    const ZelRun run = runZelWith({"convert", "-o", ".", "a.pic", "b.pic"}, &folder);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"a.pic", "a.png", "b.pic", "b.png"}));
}

struct DamageCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedPngFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPngFile, GivesOneLineAndNoOutputFile)
{
    TempFolder folder;
    writeFileBytes(folder.file("bad.png"), GetParam().bytes);
    const ZelRun run = runZelWith({"convert", "bad.png", "bad.pic"}, &folder);
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> reported = lines(run.output);
    ASSERT_EQ(reported.size(), 1u) << run.output;
    EXPECT_TRUE(reported[0].starts_with("bad.png: ")) << reported[0];
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"bad.png"});
}

const std::string goodPng = encodePng(DisplayMemory{}, PngLayout::ScreenPixels);

INSTANTIATE_TEST_SUITE_P(Damage, DamagedPngFile,
                         ::testing::Values(DamageCase{"Truncated", goodPng.substr(0, goodPng.size() - 30)},
                                           DamageCase{"TextWithAPngName", "not an image\n"},
                                           DamageCase{"HeaderCrcBroken",
                                                      goodPng.substr(0, 29) + "\x01" + goodPng.substr(30)}),
                         CaseName{});

TEST(Convert, NeverWritesOverAnInput)
{
    TempFolder folder;
    const std::string picture = randomPictureFile(25);
    const std::string png = encodePng(DisplayMemory{}, PngLayout::ScreenPixels);
    writeFileBytes(folder.file("x.pic"), picture);
    writeFileBytes(folder.file("x.png"), png);

    const ZelRun same = runZelWith({"convert", "x.pic", "./x.pic"}, &folder);
    EXPECT_EQ(same.exitStatus, 1);
    EXPECT_EQ(lines(same.output).size(), 1u) << same.output;
    // Each input's output is the other input.
    const ZelRun crossed = runZelWith({"convert", "-o", ".", "x.pic", "x.png"}, &folder);
    EXPECT_EQ(crossed.exitStatus, 1);
    EXPECT_EQ(lines(crossed.output).size(), 2u) << crossed.output;
    EXPECT_EQ(readFileBytes(folder.file("x.pic")), picture);
    EXPECT_EQ(readFileBytes(folder.file("x.png")), png);
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"x.pic", "x.png"}));
}

TEST(Convert, OfTwoInputsWithOneNameOnlyTheFirstIsWrittenIntoTheFolder)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.file("a"));
    std::filesystem::create_directories(folder.file("b"));
    std::filesystem::create_directories(folder.file("out"));
    const std::string first = randomPictureFile(27);
    writeFileBytes(folder.file("a/x.pic"), first);
    writeFileBytes(folder.file("b/x.pic"), randomPictureFile(28));
    const ZelRun run = runZelWith({"convert", "-o", "out", "a/x.pic", "b/x.pic"}, &folder);
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> reported = lines(run.output);
    ASSERT_EQ(reported.size(), 1u) << run.output;
    EXPECT_TRUE(reported[0].starts_with("b/x.pic: ")) << reported[0];
    EXPECT_EQ(decodePng(readFileBytes(folder.file("out/x.png")), Reduction::Threshold),
              memoryOf(withTailsZeroed(first).substr(7)));
}

TEST(Convert, BadCommandLinesAreRefusedWithStatusTwoAndOneLine)
{
    TempFolder folder;
    writeFileBytes(folder.file("a.pic"), randomPictureFile(26));
    const std::vector<std::vector<std::string>> commandLines{
        {"convert"},
        {"convert", "a.pic"},
        {"convert", "a.pic", "b.png", "c.png"},
        {"convert", "--dither=sparkle", "a.pic", "b.png"},
        {"convert", "--colour", "a.pic", "b.png"},
        {"convert", "-o", "no-such-folder", "a.pic"},
        {"convert", "-o"},
    };
    for (const auto& arguments : commandLines) {
        const ZelRun run = runZelWith(arguments, &folder);
        EXPECT_EQ(run.exitStatus, 2) << arguments.back();
        EXPECT_EQ(lines(run.output).size(), 1u) << run.output;
    }
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"a.pic"});
}

// A grey ramp, which each reduction turns into a picture of its own.
TEST(Convert, DitherOptionsChooseTheReduction)
{
    TempFolder folder;
    const std::string view = makePng({640, 480, PNG_COLOR_TYPE_GRAY, 8,
                                      [](int x, int) { return std::vector<int>{x * 255 / 639}; }, {}, {}});
    writeFileBytes(folder.file("view.png"), view);
    struct Case {
        std::vector<std::string> options;
        Reduction reduction;
    };
    std::set<std::string> pictures;
    for (const Case& c : {Case{{}, Reduction::Threshold}, Case{{"--dither=ordered"}, Reduction::Ordered},
                          Case{{"--dither"}, Reduction::Diffusion}, Case{{"--dither=diffusion"}, Reduction::Diffusion}}) {
        std::vector<std::string> arguments{"convert"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"view.png", "out.pic"});
        const ZelRun run = runZelWith(arguments, &folder);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        const DisplayMemory expected = decodePng(view, c.reduction);
        const std::string written = readFileBytes(folder.file("out.pic"));
        EXPECT_EQ(written, pictureFileOf(expected));
        pictures.insert(written);
    }
    EXPECT_EQ(pictures.size(), 3u);
}

TEST(PngOption, WritesTheScreenAtTheEndOfTheRunWithoutTheCrosshair)
{
    TempFolder folder;
    const ZelRun run = runZel(dismissTitle + chooseTool(2) + "move 100 50\ndown left\nmove 300 120\nup\nmove 320 100\n",
                              {"--png", "end.png"}, &folder);
    ASSERT_TRUE(run.screenDumped) << run.output;
    EXPECT_GT(countWhite(run.screen, 0, 0, 639, 199), 200 * 70);
    EXPECT_EQ(decodePng(readFileBytes(folder.file("end.png")), Reduction::Threshold), run.screen);
}

TEST(PngOption, AFileThatCannotBeWrittenEndsTheRunWithStatusOneAndSaysWhy)
{
    TempFolder folder;
    const ZelRun run = runZel(dismissTitle, {"--png", "no-such-folder/end.png"}, &folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("zel: cannot write the PNG no-such-folder/end.png (error 76)"), std::string::npos)
        << run.output;
    EXPECT_TRUE(run.screenDumped);
}

}  // namespace
