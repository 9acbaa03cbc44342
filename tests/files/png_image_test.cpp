/*
 * Checks how screen pictures are exported to PNG and how PNGs are imported, with regard to pixels,
 * colour weights, placement, dithering and refusal of bad files. Export tests send a DisplayMemory
 * through encodePng and read the result with readPng or decodePng; import tests build a PNG from a
 * pixel function with makePng and look at the screen that decodePng returns. The parameterised
 * groups each pair a case struct with a fixture that holds no state of its own. An import leaves
 * the unseen end of each bank zero, so whole memories are compared with the source only after
 * withTailsZeroed.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "files/png_image.h"
#include "tests/files/png_samples.h"
#include "tests/support/picture.h"

namespace {

// Each of the two banks holds half of the rows. A row of 640 one-bit pixels takes 80 bytes, which
// makes 80 * 200 / 2 = 8000.
constexpr int shownBankBytes = bytesPerRow * screenHeight / 2;

// Works on its own copy and clears only the bytes after the last shown row of each bank, so no
// pixel changes.
DisplayMemory withTailsZeroed(DisplayMemory memory)
{
    for (int bank = 0; bank < 2; ++bank) {
        std::fill(memory.begin() + bank * bankBytes + shownBankBytes, memory.begin() + (bank + 1) * bankBytes, 0);
    }
    return memory;
}

// Fills the unseen tails as well as the pixels, so an import that carried them over or a
// comparison that ignored them would fail. The seed makes the contents repeatable.
DisplayMemory randomMemory(unsigned seed)
{
    std::mt19937 random(seed);
    DisplayMemory memory{};
    for (auto& byte : memory) byte = static_cast<std::uint8_t>(random());
    return memory;
}

DisplayMemory filled(std::uint8_t byte)
{
    DisplayMemory memory{};
    memory.fill(byte);
    return memory;
}

DisplayMemory corners()
{
    DisplayMemory memory{};
    setPixelOf(memory, 0, 0, 1);
    setPixelOf(memory, 639, 199, 1);
    // This pixel is on an odd row and is the first of its row's second byte, so a slip in the bank
    // or the byte offset would move it.
    setPixelOf(memory, 8, 1, 1);
    return memory;
}

// Every other row white: a mix-up of the two banks or of the view's rows shows at once.
DisplayMemory alternateRows()
{
    DisplayMemory memory{};
    for (int y = 0; y < screenHeight; y += 2) drawRows(memory, 0, y, {std::string(screenWidth, '#')});
    return memory;
}

struct PictureCase {
    const char* name;
    DisplayMemory memory;
};

// Without this gtest would print the whole picture memory as bytes when a case fails.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

std::vector<PictureCase> pictures()
{
    return {{"Blank", DisplayMemory{}},
            {"WhiteWithFullTails", filled(0xff)},
            {"RandomWithRandomTails", randomMemory(7)},
            {"Corners", corners()},
            {"AlternateRows", alternateRows()}};
}

class PictureRoundTrip : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureRoundTrip, ScreenPixelsPngImportsToTheSamePictureWithTheUnseenTailsZeroed)
{
    const DisplayMemory& picture = GetParam().memory;
    const DisplayMemory back = decodePng(encodePng(picture, PngLayout::ScreenPixels), Reduction::Threshold);
    EXPECT_EQ(back, withTailsZeroed(picture));
}

TEST_P(PictureRoundTrip, SquarePixelViewImportsToTheSamePictureWithTheUnseenTailsZeroed)
{
    const DisplayMemory& picture = GetParam().memory;
    const DisplayMemory back = decodePng(encodePng(picture, PngLayout::SquarePixels), Reduction::Threshold);
    // Compares the pixels first, so that a failure of the byte comparison alone points at the
    // unseen tails.
    EXPECT_TRUE(sameScreen(back, picture));
    EXPECT_EQ(back, withTailsZeroed(picture));
}

// Pure black and white carry no error to spread, so every reduction keeps the picture.
TEST_P(PictureRoundTrip, DitheringLeavesABlackAndWhitePictureAlone)
{
    const DisplayMemory& picture = GetParam().memory;
    const std::string png = encodePng(picture, PngLayout::ScreenPixels);
    EXPECT_EQ(decodePng(png, Reduction::Ordered), withTailsZeroed(picture));
    EXPECT_EQ(decodePng(png, Reduction::Diffusion), withTailsZeroed(picture));
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureRoundTrip, ::testing::ValuesIn(pictures()), CaseName{});

// Both layouts are 1-bit grey; only the screen pixels carry the display's 12 : 5 aspect.
TEST(PngExport, EachLayoutIsOneBitGreyOfItsSizeWithTheAspectOnlyOnScreenPixels)
{
    struct Case {
        PngLayout layout;
        int height;
        bool hasPixelsPerUnit;
    };
    for (const Case c : {Case{PngLayout::ScreenPixels, 200, true}, Case{PngLayout::SquarePixels, 480, false}}) {
        const ReadPng png = readPng(encodePng(randomMemory(11), c.layout));
        EXPECT_EQ(png.width, 640);
        EXPECT_EQ(png.height, c.height);
        EXPECT_EQ(png.bitDepth, 1);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
        ASSERT_EQ(png.hasPixelsPerUnit, c.hasPixelsPerUnit) << c.height;
        if (!c.hasPixelsPerUnit) continue;
        // Twelve pixels across measure the same as five down, so a pixel is 12 / 5 = 2.4 times as
        // tall as it is wide, and 200 rows look like 480.
        EXPECT_EQ(png.pixelsPerUnitX, 12u);
        EXPECT_EQ(png.pixelsPerUnitY, 5u);
        EXPECT_EQ(png.unitType, PNG_RESOLUTION_UNKNOWN);
    }
}

// The naive reference: the screen row whose band of 2.4 view rows is nearest the row's centre.
int nearestScreenRow(int viewRow)
{
    int best = 0;
    for (int row = 1; row < screenHeight; ++row) {
        const double centre = (row + 0.5) * 2.4;
        // View row 2 has its centre at 2.5, which is 1.3 from row 0's 1.2 and 1.1 from row 1's
        // 3.6, so row 1 wins. Ties cannot occur: neighbouring bands meet at multiples of 2.4,
        // which never end in .5.
        if (std::abs(centre - (viewRow + 0.5)) < std::abs((best + 0.5) * 2.4 - (viewRow + 0.5))) best = row;
    }
    return best;
}

TEST(PngExport, SquarePixelViewRepeatsEachScreenRowTwoOrThreeTimesAsTheNearestRow)
{
    // 480 view rows over 200 screen rows is 2.4 on average, hence two or three copies: screen row
    // 0 fills view rows 0 and 1, and screen row 1 fills 2 to 4.
    std::vector<int> copies(screenHeight, 0);
    for (int row = 0; row < viewHeight; ++row) {
        ASSERT_EQ(screenRowOfViewRow(row), nearestScreenRow(row)) << "view row " << row;
        ++copies[nearestScreenRow(row)];
    }
    for (int row = 0; row < screenHeight; ++row) EXPECT_TRUE(copies[row] == 2 || copies[row] == 3) << "row " << row;
}

TEST(PngExport, WhiteIsOneAndEveryPixelOfTheScreenOrARegionAtAnyOffsetAndWidthIsKept)
{
    const DisplayMemory picture = randomMemory(13);
    // Both edges of a region are inclusive: 3 to 15 is 13 pixels, starting and ending inside a
    // byte. The last region is a single pixel.
    for (const ScreenRect region : {wholeScreen, ScreenRect{0, 0, 191, 79}, ScreenRect{3, 7, 15, 11},
                                    ScreenRect{627, 198, 639, 199}, ScreenRect{8, 1, 8, 1}}) {
        for (const PngLayout layout : {PngLayout::ScreenPixels, PngLayout::SquarePixels}) {
            const ReadPng png = readPng(encodePng(picture, layout, region));
            const bool square = layout == PngLayout::SquarePixels;
            ASSERT_EQ(png.width, region.width());
            // A square-pixel view is 2.4 times as high, rounded: 5 rows become 12, 2 rows become 5
            // and a single row becomes 2.
            ASSERT_EQ(png.height, square ? static_cast<int>(std::lround(region.height() * 2.4)) : region.height());
            for (int row = 0; row < png.height; ++row) {
                // A region's view counts from the region's own top, so the nearest row is looked
                // up relative to it and not to the screen.
                const int y = region.top + (square ? nearestScreenRow(row) : row);
                for (int x = 0; x < region.width(); ++x) {
                    ASSERT_EQ(png.grey[row][x], pixelOf(picture, region.left + x, y) ? 255 : 0)
                        << "region at (" << region.left << ", " << region.top << "), png pixel (" << x << ", " << row
                        << ")";
                }
            }
        }
    }
    EXPECT_THROW(encodePng(picture, PngLayout::ScreenPixels, {600, 0, 41, 10}), PngError);
}

TEST(PngImport, ForeignScreenSizedPngWithTheDisplayAspectKeepsItsPixelsThroughAPicture)
{
    std::mt19937 random(5);
    std::vector<int> values(screenWidth * screenHeight);
    for (int& value : values) value = random() % 2 ? 255 : 0;
    // At 640 x 200 with the 12 : 5 aspect each image pixel falls on one screen pixel. Without the
    // aspect the same image would shrink to a band, as the shape cases below show.
    const std::string original = makePng({screenWidth,
                                          screenHeight,
                                          PNG_COLOR_TYPE_GRAY,
                                          8,
                                          [&](int x, int y) { return std::vector<int>{values[y * screenWidth + x]}; },
                                          {},
                                          std::pair{12, 5}});
    const ReadPng again = readPng(encodePng(decodePng(original, Reduction::Threshold), PngLayout::ScreenPixels));
    EXPECT_EQ(again.grey, readPng(original).grey);
}

struct ColourCase {
    const char* name;
    int colourType;
    int bitDepth;
    std::vector<int> left;   // channels of the left half
    std::vector<int> right;  // channels of the right half
    bool leftWhite;
    bool rightWhite;
    std::vector<png_color> palette = {};
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourImport : public ::testing::TestWithParam<ColourCase> {};

// Each half lies just either side of half luminance, so a wrong weight, scale or alpha shows.
TEST_P(ColourImport, SplitsAtHalfLuminanceAfterCompositingOverBlack)
{
    const ColourCase& c = GetParam();
    // 640 x 480 square pixels fill the screen exactly, so the image's middle is also the screen's
    // and each half covers 320 x 200 pixels.
    const std::string png = makePng(
        {640, 480, c.colourType, c.bitDepth, [&](int x, int) { return x < 320 ? c.left : c.right; }, c.palette, {}});
    const DisplayMemory screen = decodePng(png, Reduction::Threshold);
    EXPECT_EQ(countWhite(screen, 0, 0, 319, 199), c.leftWhite ? 320 * 200 : 0);
    EXPECT_EQ(countWhite(screen, 320, 0, 639, 199), c.rightWhite ? 320 * 200 : 0);
    EXPECT_EQ(screen, withTailsZeroed(screen));
}

INSTANTIATE_TEST_SUITE_P(
    ColourTypes, ColourImport,
    ::testing::Values(
        ColourCase{"Grey1", PNG_COLOR_TYPE_GRAY, 1, {0}, {1}, false, true},
        ColourCase{"Grey4", PNG_COLOR_TYPE_GRAY, 4, {8}, {7}, true, false},
        ColourCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8, {126}, {130}, false, true},
        ColourCase{"Grey16", PNG_COLOR_TYPE_GRAY, 16, {0x8200}, {0x7d00}, true, false},
        ColourCase{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {255, 140}, {255, 110}, true, false},
        ColourCase{"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0xffff, 0x7000}, {0xffff, 0x9000}, false, true},
        ColourCase{"Palette8", PNG_COLOR_TYPE_PALETTE, 8, {0}, {1}, true, false, {{0, 200, 0}, {200, 0, 200}}},
        ColourCase{"Palette2",
                   PNG_COLOR_TYPE_PALETTE,
                   2,
                   {2},
                   {3},
                   false,
                   true,
                   {{0, 0, 0}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}}},
        ColourCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8, {0, 255, 0}, {255, 0, 255}, true, false},
        ColourCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16, {0xffff, 0x8000, 0}, {0, 0x6000, 0xffff}, true, false},
        ColourCase{"RgbAlpha8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 255, 255, 100}, {255, 255, 255, 200}, false, true},
        ColourCase{
            "RgbAlpha16", PNG_COLOR_TYPE_RGB_ALPHA, 16, {0, 0xffff, 0, 0xffff}, {0, 0xffff, 0, 0x8000}, true, false}),
    CaseName{});

struct ShapeCase {
    const char* name;
    int width;
    int height;
    std::optional<std::pair<int, int>> pixelsPerUnit;
    int left, top, right, bottom;  // where the white image lands on the screen
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeImport : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeImport, FitsTheScreenWithItsShapeKeptAndCentred)
{
    const ShapeCase& c = GetParam();
    const std::string png = makePng({c.width,
                                     c.height,
                                     PNG_COLOR_TYPE_GRAY,
                                     8,
                                     [](int, int) { return std::vector<int>{255}; },
                                     {},
                                     c.pixelsPerUnit});
    const DisplayMemory screen = decodePng(png, Reduction::Threshold);
    const int area = (c.right - c.left + 1) * (c.bottom - c.top + 1);
    // Together the two counts say that the rectangle is wholly white and that nothing outside it
    // is.
    EXPECT_EQ(countWhite(screen, c.left, c.top, c.right, c.bottom), area);
    EXPECT_EQ(countWhite(screen, 0, 0, 639, 199), area);
}

// 640 x 200 square pixels keep the full width and take 200 / 2.4 = 83 screen rows, 58 to 140. The
// square 100 x 100 image grows to the full height, which equals 480 columns, 80 to 559. With 2 : 1
// pixels per unit its pixels are half as wide, so it takes 240 columns, 200 to 439.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeImport,
    ::testing::Values(ShapeCase{"SquarePixels640x480FillTheScreen", 640, 480, {}, 0, 0, 639, 199},
                      ShapeCase{"SquarePixels320x240GrowToFill", 320, 240, {}, 0, 0, 639, 199},
                      ShapeCase{"ScreenAspect640x200FillsTheScreen", 640, 200, std::pair{12, 5}, 0, 0, 639, 199},
                      ShapeCase{"SquarePixels640x200AreAWideBand", 640, 200, {}, 0, 58, 639, 140},
                      ShapeCase{"SquareImageIsNarrowerThanTheScreen", 100, 100, {}, 80, 0, 559, 199},
                      ShapeCase{"WideStripeLiesAcrossTheMiddle", 1280, 100, {}, 0, 89, 639, 109},
                      ShapeCase{"TallPixelsMakeANarrowerImage", 100, 100, std::pair{2, 1}, 200, 0, 439, 199}),
    CaseName{});

struct RampCase {
    const char* name;
    Reduction reduction;
    double tolerance;  // of the proportion of white in a band
};

void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }

class GreyRamp : public ::testing::TestWithParam<RampCase> {};

// Eight bands of 80 columns, from 1/16 to 15/16 of white.
TEST_P(GreyRamp, EachColumnBandHasTheExpectedProportionOfWhite)
{
    const RampCase& c = GetParam();
    // Gives odd sixteenths of 255: band 0 is 16, band 3 is 112, band 4 is 143 and band 7 is 239.
    // No band lies at half, so the threshold has a clear answer for each.
    auto level = [](int band) { return static_cast<int>(std::lround(255.0 * (2 * band + 1) / 16)); };
    const std::string png = makePng(
        {640, 480, PNG_COLOR_TYPE_GRAY, 8, [&](int x, int) { return std::vector<int>{level(x / 80)}; }, {}, {}});
    const DisplayMemory screen = decodePng(png, c.reduction);
    for (int band = 0; band < 8; ++band) {
        const double white = countWhite(screen, band * 80, 0, band * 80 + 79, 199) / (80.0 * 200.0);
        const double grey = level(band) / 255.0;
        const double expected = c.reduction == Reduction::Threshold ? (grey >= 0.5 ? 1.0 : 0.0) : grey;
        EXPECT_NEAR(white, expected, c.tolerance) << "band " << band;
    }
}

// Threshold must be exact. The ordered pattern repeats in cells of 8 x 8 and a band is a whole
// number of cells, so its share of white moves in steps of 1 / 64.
INSTANTIATE_TEST_SUITE_P(Reductions, GreyRamp,
                         ::testing::Values(RampCase{"Threshold", Reduction::Threshold, 0.0},
                                           RampCase{"Ordered", Reduction::Ordered, 1.0 / 64},
                                           RampCase{"Diffusion", Reduction::Diffusion, 0.02}),
                         CaseName{});

TEST(GreyRamp, OrderedDitherRepeatsEveryEightPixelsAndDiffusionDoesNot)
{
    const std::string png =
        makePng({640, 480, PNG_COLOR_TYPE_GRAY, 8, [](int, int) { return std::vector<int>{100}; }, {}, {}});
    const DisplayMemory ordered = decodePng(png, Reduction::Ordered);
    const DisplayMemory diffused = decodePng(png, Reduction::Diffusion);
    // The corners (8, 8) and (312, 96) are multiples of eight, so each block must equal the one at
    // the origin.
    EXPECT_TRUE(regionIs(ordered, 8, 8, regionRows(ordered, 0, 0, 8, 8)));
    EXPECT_TRUE(regionIs(ordered, 312, 96, regionRows(ordered, 0, 0, 8, 8)));
    EXPECT_NE(regionRows(diffused, 0, 0, 64, 64), regionRows(ordered, 0, 0, 64, 64));
}

struct DamageCase {
    const char* name;
    std::function<std::string(std::string)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedPng : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPng, IsRefusedWithOneLine)
{
    // Random pixels hardly compress, so the image data makes up nearly all of the file and the
    // file's middle byte lies inside it.
    const std::string good = encodePng(randomMemory(3), PngLayout::ScreenPixels);
    try {
        decodePng(GetParam().damage(good), Reduction::Threshold);
        FAIL() << "the damaged PNG was read";
    } catch (const PngError& error) {
        const std::string message = error.what();
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// The offsets follow the PNG layout: an 8-byte signature, the header chunk's length and type, then
// the width at 16 to 19 and the height at 20 to 23. A cut at 20 loses the height, and the last 12
// bytes are the empty end chunk.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPng,
    ::testing::Values(
        DamageCase{"Empty", [](const std::string&) { return std::string(); }},
        DamageCase{"NotAPng", [](const std::string&) { return std::string("GIF89a and so on"); }},
        DamageCase{"SignatureOnly", [](const std::string& png) { return png.substr(0, 8); }},
        DamageCase{"CutInTheHeader", [](const std::string& png) { return png.substr(0, 20); }},
        DamageCase{"CutInTheImageData", [](const std::string& png) { return png.substr(0, png.size() / 2); }},
        DamageCase{"EndChunkMissing", [](const std::string& png) { return png.substr(0, png.size() - 12); }},
        DamageCase{"ImageDataFlipped",
                   [](std::string png) {
                       png[png.size() / 2] = static_cast<char>(png[png.size() / 2] ^ 0x5a);
                       return png;
                   }},
        DamageCase{"HeaderSizeZero",
                   [](std::string png) {
                       png.replace(16, 4, std::string(4, '\0'));
                       return png;
                   }}),
    CaseName{});

}  // namespace

namespace {

// A header that declares one pixel more than the largest image, with the data of one row: the
// image is refused before any of it is decoded, interlaced or not.
TEST(OversizedPng, IsRefusedByItsHeaderWithOrWithoutInterlacing)
{
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        // The image is made 8000 x 1, so only one row is ever encoded; the height is then
        // overwritten in the file.
        std::string png = makePng(
            {8000, 1, PNG_COLOR_TYPE_GRAY, 1, [](int, int) { return std::vector<int>{0}; }, {}, {}, interlaced});
        // PNG stores numbers with the high byte first: 5001 is 0x1389, so 0x13 goes to byte 22 and
        // 0x89 to byte 23. Bytes 20 and 21 are already zero.
        png[22] = static_cast<char>(5001 >> 8);  // 8000 x 5001 pixels
        png[23] = static_cast<char>(5001 & 0xff);
        // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12.
        // Left stale, it would give the reader another reason than the size to refuse the file.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
        for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
        try {
            decodePng(png, Reduction::Threshold);
            FAIL() << "the oversized PNG was read";
        } catch (const PngError& error) {
            EXPECT_STREQ(error.what(), "damaged PNG: the image is too large (8000 x 5001 pixels)");
        }
    }
}

}  // namespace
