// PNG import against pictures kept in tests/files/golden/: images of every colour type, bit
// depths, sizes smaller and larger than the screen, odd shapes, pixel aspects and interlacing,
// and the fuzz seeds, each reduced all three ways. Each golden picture is a 1-bit 640 x 200 PNG
// (white = 1) that any viewer shows; ZEL_WRITE_GOLDEN=1 writes them anew from today's import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/png_image.h"
#include "tests/files/png_samples.h"
#include "tests/support/picture.h"
#include "tests/support/zel_run.h"

namespace {

const std::string goldenFolder = std::string(ZEL_SOURCE_DIR) + "/tests/files/golden/png-import";

// A pattern that varies in both directions at several scales, so resampling shows any change.
int patternLevel(int x, int y, int salt)
{
    // The mask keeps the level within 0 to 255, and salt moves each channel by 53. For x = 10, y =
    // 4, salt = 0 the sum is 370 + 44 + 126 + 0 + 5 = 545, which gives 33. A changed constant
    // changes the images behind the kept pictures.
    return (x * 37 + y * 11 + ((x ^ y) & 15) * 9 + salt * 53 + x * y / 7) & 255;
}

std::vector<int> patternChannels(int x, int y, int count, int maxValue)
{
    std::vector<int> values;
    // Integer division scales the level to the sample range: level 33 becomes 33 * 15 / 255 = 1 at
    // 4 bits. At 1 bit only level 255 gives a 1.
    for (int c = 0; c < count; ++c) values.push_back(patternLevel(x, y, c) * maxValue / 255);
    return values;
}

struct GoldenImage {
    std::string name;
    std::string png;
};

// Draws the pattern in the given format. The pixels do not depend on name or interlaced, which
// lets the twin test below ask for the same image in both forms.
GoldenImage sample(std::string name, int width, int height, int colourType, int bitDepth,
                   std::optional<std::pair<int, int>> pixelsPerUnit = {}, bool interlaced = false)
{
    // A palette image has one channel like grey, but its value is an index.
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                         : colourType == PNG_COLOR_TYPE_RGB        ? 3
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                   : 1;
    std::vector<png_color> palette;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // Makes one entry for each index the depth allows, so no pixel points outside the palette.
        // The casts wrap modulo 256: entry 3 is 35, 130, 216, from 291, 130 and 216, and the blue
        // value goes below zero from entry 20 on.
        for (int i = 0; i < (1 << bitDepth); ++i) {
            palette.push_back({static_cast<png_byte>(i * 97), static_cast<png_byte>(i * 41 + 7),
                               static_cast<png_byte>(255 - i * 13)});
        }
    }
    const int maxValue = (1 << bitDepth) - 1;
    PngSample png{width,
                  height,
                  colourType,
                  bitDepth,
                  [=](int x, int y) { return patternChannels(x, y, channels, maxValue); },
                  palette,
                  pixelsPerUnit,
                  interlaced};
    return {std::move(name), makePng(png)};
}

std::vector<GoldenImage> goldenImages()
{
    std::vector<GoldenImage> images{
        sample("rgb8-1000x700", 1000, 700, PNG_COLOR_TYPE_RGB, 8),
        sample("grey16-37x23", 37, 23, PNG_COLOR_TYPE_GRAY, 16),
        sample("palette4-300x90", 300, 90, PNG_COLOR_TYPE_PALETTE, 4),
        sample("rgba16-641x3", 641, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16),
        sample("greyalpha8-5x900", 5, 900, PNG_COLOR_TYPE_GRAY_ALPHA, 8),
        sample("grey1-640x200-screen-aspect", 640, 200, PNG_COLOR_TYPE_GRAY, 1, std::pair{12, 5}),
        sample("grey8-640x480", 640, 480, PNG_COLOR_TYPE_GRAY, 8),
        sample("grey4-1280x400-screen-aspect", 1280, 400, PNG_COLOR_TYPE_GRAY, 4, std::pair{12, 5}),
        sample("rgb8-interlaced-333x222", 333, 222, PNG_COLOR_TYPE_RGB, 8, {}, true),
        sample("grey2-interlaced-1x1", 1, 1, PNG_COLOR_TYPE_GRAY, 2, {}, true),
        sample("rgb8-tall-pixels-200x150", 200, 150, PNG_COLOR_TYPE_RGB, 8, std::pair{1, 3}),
        sample("palette1-interlaced-2000x9", 2000, 9, PNG_COLOR_TYPE_PALETTE, 1, {}, true),
    };
    // Seeds are taken from the folder as found, so a new seed needs a kept picture for each
    // reduction before the test passes.
    const std::string seeds = std::string(ZEL_SOURCE_DIR) + "/tests/fuzz/corpus/png_image";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(seeds))
        names.push_back(entry.path().filename().string());
    // The directory gives its entries in no set order; sorting makes the runs alike.
    std::sort(names.begin(), names.end());
    // substr(1) throws on an empty string, so a seed file must hold at least one byte.
    for (const auto& name : names) {
        // A fuzz seed's first byte picks its reduction; the PNG follows.
        images.push_back({"seed-" + name, readFileBytes(seeds + "/" + name).substr(1)});
    }
    return images;
}

struct NamedReduction {
    const char* name;
    Reduction reduction;
};
// The names end the golden file names, so renaming one leaves its kept pictures unfound.
constexpr NamedReduction reductions[] = {
    {"threshold", Reduction::Threshold}, {"ordered", Reduction::Ordered}, {"diffusion", Reduction::Diffusion}};

std::string goldenPng(const DisplayMemory& screen)
{
    return makePng({screenWidth,
                    screenHeight,
                    PNG_COLOR_TYPE_GRAY,
                    1,
                    [&](int x, int y) { return std::vector<int>{pixelOf(screen, x, y)}; },
                    {},
                    {}});
}

// Undoes goldenPng: any grey above zero counts as white. The loop bounds stop at the screen's
// edges, so a larger picture cannot write outside the memory, and a smaller one leaves the rest
// black.
DisplayMemory screenOfGolden(const std::string& bytes)
{
    const ReadPng golden = readPng(bytes);
    DisplayMemory screen{};
    for (int y = 0; y < golden.height && y < screenHeight; ++y) {
        for (int x = 0; x < golden.width && x < screenWidth; ++x) setPixelOf(screen, x, y, golden.grey[y][x] ? 1 : 0);
    }
    return screen;
}

TEST(PngGolden, EveryImageImportsToTheKeptPictureInEachReduction)
{
    // Only the variable's presence counts: ZEL_WRITE_GOLDEN=0 writes the pictures too.
    const bool writing = std::getenv("ZEL_WRITE_GOLDEN") != nullptr;
    if (writing) std::filesystem::create_directories(goldenFolder);
    for (const GoldenImage& image : goldenImages()) {
        for (const NamedReduction& reduction : reductions) {
            const std::string path = goldenFolder + "/" + image.name + "-" + reduction.name + ".png";
            SCOPED_TRACE(path);
            DisplayMemory screen{};
            try {
                screen = decodePng(image.png, reduction.reduction);
            } catch (const PngError& error) {
                ADD_FAILURE() << "refused: " << error.what();
                // Without a decoded screen there is nothing to write or compare; the failure is
                // recorded and the loop goes on to the next reduction.
                continue;
            }
            // When writing, the check below reads back the file just written, so it tests the
            // round trip through goldenPng and screenOfGolden, not the import.
            if (writing) writeFileBytes(path, goldenPng(screen));
            ASSERT_TRUE(std::filesystem::exists(path));
            EXPECT_TRUE(sameScreen(screen, screenOfGolden(readFileBytes(path))));
        }
    }
}

}  // namespace

namespace {

struct TwinCase {
    const char* name;
    int width;
    int height;
    int colourType;
    int bitDepth;
};

// gtest finds this by the argument's type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

class InterlacedTwin : public ::testing::TestWithParam<TwinCase> {};

// Sizes whose screen cells straddle the passes' rows and columns, smaller and larger than the
// screen, where some passes are empty; every bit depth, palettes, grey, alpha.
TEST_P(InterlacedTwin, ImportsAsTheSameImageWithoutInterlacingInEachReduction)
{
    const TwinCase& c = GetParam();
    const GoldenImage plain = sample(c.name, c.width, c.height, c.colourType, c.bitDepth);
    const GoldenImage interlaced = sample(c.name, c.width, c.height, c.colourType, c.bitDepth, {}, true);
    // Equal bytes would mean that interlacing never reached the file, and the comparison below
    // would then prove nothing.
    ASSERT_NE(plain.png, interlaced.png);
    for (const NamedReduction& reduction : reductions) {
        SCOPED_TRACE(reduction.name);
        EXPECT_TRUE(
            sameScreen(decodePng(interlaced.png, reduction.reduction), decodePng(plain.png, reduction.reduction)));
    }
}

// Adam7 starts its passes at different rows and columns. An image one column wide has nothing in
// the passes that start at column 4, 2 or 1, and one a single row high has nothing in those that
// start at row 4, 2 or 1; the 1x333 and 700x1 cases cover these.
INSTANTIATE_TEST_SUITE_P(Images, InterlacedTwin,
                         ::testing::Values(TwinCase{"Grey1Shrunk1283x961", 1283, 961, PNG_COLOR_TYPE_GRAY, 1},
                                           TwinCase{"Grey2Grown3x5", 3, 5, PNG_COLOR_TYPE_GRAY, 2},
                                           TwinCase{"Grey4Tall9x1001", 9, 1001, PNG_COLOR_TYPE_GRAY, 4},
                                           TwinCase{"Grey8Odd641x201", 641, 201, PNG_COLOR_TYPE_GRAY, 8},
                                           TwinCase{"Grey16Odd37x23", 37, 23, PNG_COLOR_TYPE_GRAY, 16},
                                           TwinCase{"GreyAlpha8Wide2001x7", 2001, 7, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
                                           TwinCase{"GreyAlpha16OneColumn1x333", 1, 333, PNG_COLOR_TYPE_GRAY_ALPHA, 16},
                                           TwinCase{"Palette1Odd333x111", 333, 111, PNG_COLOR_TYPE_PALETTE, 1},
                                           TwinCase{"Palette2TwoRows1500x2", 1500, 2, PNG_COLOR_TYPE_PALETTE, 2},
                                           TwinCase{"Palette4Grown6x6", 6, 6, PNG_COLOR_TYPE_PALETTE, 4},
                                           TwinCase{"Palette8Shrunk999x555", 999, 555, PNG_COLOR_TYPE_PALETTE, 8},
                                           TwinCase{"Rgb8Odd1001x667", 1001, 667, PNG_COLOR_TYPE_RGB, 8},
                                           TwinCase{"Rgb16OneRow700x1", 700, 1, PNG_COLOR_TYPE_RGB, 16},
                                           TwinCase{"Rgba8Grown17x11", 17, 11, PNG_COLOR_TYPE_RGB_ALPHA, 8},
                                           TwinCase{"Rgba16Shrunk2100x600", 2100, 600, PNG_COLOR_TYPE_RGB_ALPHA, 16}),
                         CaseName{});

}  // namespace
