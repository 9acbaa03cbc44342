#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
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
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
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

// More inputs than the program decodes at once, of every kind, failures among them, an output
// name taken twice: each output holds its own input's picture, and the lines keep the inputs' order.
TEST(Convert, ALongMixedBatchPairsEachOutputWithItsInputAndReportsInTheInputsOrder)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.file("a"));
    std::filesystem::create_directories(folder.file("b"));
    std::filesystem::create_directory(folder.file("out"));
    std::vector<std::string> arguments{"convert", "-o", "out"};
    std::vector<std::string> expectedLines;
    std::vector<std::pair<std::string, std::string>> expectedOutputs;  // name in out/, picture file
    for (int i = 0; i < 150; ++i) {
        const std::string picture = withTailsZeroed(randomPictureFile(100 + i));
        const std::string stem = "n" + std::to_string(i);
        const std::string png = encodePng(memoryOf(picture.substr(7)), PngLayout::ScreenPixels);
        if (i % 10 == 3) {
            writeFileBytes(folder.file(stem + ".png"), png.substr(0, png.size() / 3));
            expectedLines.push_back(stem + ".png: damaged PNG: the file ends early");
        } else if (i % 10 == 7) {
            writeFileBytes(folder.file(stem + ".pic"), picture);
            expectedOutputs.emplace_back(stem + ".png", picture);
        } else if (i == 50 || i == 51) {
            const std::string input = (i == 50 ? "a/" : "b/") + std::string("same.png");
            writeFileBytes(folder.file(input), png);
            if (i == 50) {
                expectedOutputs.emplace_back("same.pic", picture);
            } else {
                expectedLines.push_back(input + ": its output out/same.pic is an earlier input's output");
            }
            arguments.push_back(input);
            continue;
        } else {
            writeFileBytes(folder.file(stem + ".png"), png);
            expectedOutputs.emplace_back(stem + ".pic", picture);
        }
        arguments.push_back(stem + (i % 10 == 7 ? ".pic" : ".png"));
    }
    const ZelRun run = runZelWith(arguments, &folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(lines(run.output), expectedLines);
    std::vector<std::string> names;
    for (const auto& [name, picture] : expectedOutputs) {
        names.push_back(name);
        const std::string written = readFileBytes(folder.file("out/" + name));
        if (name.ends_with(".png")) {
            EXPECT_TRUE(sameScreen(decodePng(written, Reduction::Threshold), memoryOf(picture.substr(7)))) << name;
        } else {
            EXPECT_TRUE(written == picture) << name << " is not its input's picture";
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(entries(folder.file("out")), names);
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
    const std::string view =
        makePng({640, 480, PNG_COLOR_TYPE_GRAY, 8, [](int x, int) { return std::vector<int>{x * 255 / 639}; }, {}, {}});
    writeFileBytes(folder.file("view.png"), view);
    struct Case {
        std::vector<std::string> options;
        Reduction reduction;
    };
    std::set<std::string> pictures;
    for (const Case& c :
         {Case{{}, Reduction::Threshold}, Case{{"--dither=ordered"}, Reduction::Ordered},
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

namespace {

// Inputs that are not regular files, or that go on for gigabytes, are refused at once with one
// line each: nothing blocks waiting for a writer and nothing is read past what is needed.
TEST(Convert, InputsThatAreNotRegularFilesOrOfAnySizeAreRefusedWithoutWaiting)
{
    TempFolder folder;
    ASSERT_EQ(mkfifo(folder.file("pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(folder.file("pipe.pic").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.file("zero.png"));
    std::filesystem::create_symlink("/dev/urandom", folder.file("random.pic"));
    writeFileBytes(folder.file("sparse.png"), "");
    std::filesystem::resize_file(folder.file("sparse.png"), 3ull << 30);
    std::filesystem::create_directory(folder.file("drawings"));
    std::filesystem::create_directory(folder.file("out"));
    const ZelRun run = runZelWith(
        {"convert", "-o", "out", "pipe.png", "pipe.pic", "zero.png", "random.pic", "sparse.png", "drawings"}, &folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(lines(run.output), (std::vector<std::string>{
                                     "pipe.png: is not a file (a device, pipe or socket)",
                                     "pipe.pic: a device name, or not a file (error 5)",
                                     "zero.png: is not a file (a device, pipe or socket)",
                                     "random.pic: a device name, or not a file (error 5)",
                                     "sparse.png: not a PNG file",
                                     "drawings: is a folder",
                                 }));
    EXPECT_TRUE(entries(folder.file("out")).empty());
}

// A PNG written row by row straight to a file, so that the test itself keeps no image in memory.
void writeLargePng(const std::string& path, int width, int height, int colourType, int bitDepth, bool interlaced)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not write the large sample");
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<png_byte>((i / 3 + y) * 7 >> 4);
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The largest peak memory of the program's runs, in bytes, after running it once.
long peakMemoryOfRun(const std::vector<std::string>& args, const TempFolder& folder, int& status)
{
    const pid_t pid = startProcess(args, folder.path(), folder.file("output.txt"));
    int waitStatus = 0;
    rusage usage{};
    wait4(pid, &waitStatus, 0, &usage);
    status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    return usage.ru_maxrss * 1024L;
}

TEST(Convert, ImportOfAPngOfAnyDeclaredSizeTakesLittleMemory)
{
    TempFolder folder;
    writeLargePng(folder.file("wide.png"), 8000, 5000, PNG_COLOR_TYPE_RGB, 8, false);
    writeLargePng(folder.file("interlaced.png"), 2500, 1500, PNG_COLOR_TYPE_RGB_ALPHA, 16, true);
    // A header that declares 6324 x 6324 pixels of 16-bit RGB, with the data of one row.
    std::string declared = makePng({6324,
                                    1,
                                    PNG_COLOR_TYPE_RGB,
                                    16,
                                    [](int x, int) {
                                        return std::vector<int>{x, x, x};
                                    },
                                    {},
                                    {}});
    declared[22] = static_cast<char>(6324 >> 8);
    declared[23] = static_cast<char>(6324 & 0xFF);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(declared.data() + 12), 17);
    for (int i = 0; i < 4; ++i) declared[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    writeFileBytes(folder.file("declared.png"), declared);
    const std::vector<std::pair<std::string, int>> cases = {
        {"wide.png", 0}, {"interlaced.png", 0}, {"declared.png", 1}};
    for (const auto& [name, expectedStatus] : cases) {
        SCOPED_TRACE(name);
        int status = -1;
        [[maybe_unused]] const long peak = peakMemoryOfRun({ZEL_BINARY, "convert", name, "out.pic"}, folder, status);
        EXPECT_EQ(status, expectedStatus) << readFileBytes(folder.file("output.txt"));
        // The sanitizers' shadow memory makes any program's peak far larger.
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(peak, 32L << 20);
#endif
        EXPECT_EQ(std::filesystem::exists(folder.file("out.pic")), expectedStatus == 0);
        std::filesystem::remove(folder.file("out.pic"));
    }
}

}  // namespace
