// The fitted screen against area averages worked out pixel by pixel in long double, and the same
// image handed over row by row, bottom up, and as the seven passes of an interlaced image give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/screen_geometry.h"
#include "files/image_reduction.h"
#include "tests/support/picture.h"

namespace {

struct FitCase {
    const char* name;
    int width;
    int height;
    int channels;
    int sampleBytes;
    double pixelAspect;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

ImageLayout layoutOf(const FitCase& c)
{
    ImageLayout image;
    image.width = c.width;
    image.height = c.height;
    image.channels = c.channels;
    image.sampleBytes = c.sampleBytes;
    image.pixelAspect = c.pixelAspect;
    image.rowBytes = static_cast<std::size_t>(c.width) * c.channels * c.sampleBytes;
    return image;
}

// A scattered sample from 1 to the largest, never 0, so that every fitted cell is lit.
int sampleAt(const FitCase& c, int x, int y, int channel)
{
    const int largest = c.sampleBytes == 2 ? 65535 : 255;
    const auto mixed = static_cast<std::uint32_t>(x * 73 + y * 151 + channel * 97 + (x * y) % 31) * 2654435761u;
    return 1 + static_cast<int>((mixed >> 8) % static_cast<std::uint32_t>(largest));
}

// The pixels of row y at columns first, first + step, ... as stored (16 bits big-endian).
std::vector<std::uint8_t> pixelsOf(const FitCase& c, int y, int first, int step)
{
    std::vector<std::uint8_t> bytes;
    for (int x = first; x < c.width; x += step) {
        for (int channel = 0; channel < c.channels; ++channel) {
            const int value = sampleAt(c, x, y, channel);
            if (c.sampleBytes == 2) bytes.push_back(static_cast<std::uint8_t>(value >> 8));
            bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
        }
    }
    return bytes;
}

long double luminanceAt(const FitCase& c, int x, int y)
{
    const long double largest = c.sampleBytes == 2 ? 65535.0L : 255.0L;
    const auto at = [&](int channel) { return sampleAt(c, x, y, channel) / largest; };
    const long double lum = c.channels <= 2 ? at(0) : 0.2126L * at(0) + 0.7152L * at(1) + 0.0722L * at(2);
    return c.channels % 2 == 0 ? lum * at(c.channels - 1) : lum;
}

long double overlap(long double low, long double high, long double cellLow)
{
    return std::max(0.0L, std::min(high, cellLow + 1) - std::max(low, cellLow));
}

// Each pixel's rectangle spread over the cells of `rect` it overlaps, by the area of each overlap.
std::vector<long double> areaAverages(const FitCase& c, ScreenRect rect)
{
    std::vector<long double> cells(static_cast<std::size_t>(rect.width()) * rect.height(), 0.0L);
    const long double across = static_cast<long double>(rect.width()) / c.width;
    const long double down = static_cast<long double>(rect.height()) / c.height;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const long double level = luminanceAt(c, x, y);
            for (int row = static_cast<int>(y * down); row < rect.height() && row < (y + 1) * down; ++row) {
                const long double tall = overlap(y * down, (y + 1) * down, row);
                for (int column = static_cast<int>(x * across); column < rect.width() && column < (x + 1) * across;
                     ++column) {
                    cells[static_cast<std::size_t>(row) * rect.width() + column] +=
                        level * tall * overlap(x * across, (x + 1) * across, column);
                }
            }
        }
    }
    return cells;
}

// The cells lit: the fitted rectangle.
ScreenRect litCells(std::span<const float> levels)
{
    ScreenRect rect{screenWidth, screenHeight, -1, -1};
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (levels[static_cast<std::size_t>(y) * screenWidth + x] <= 0.0f) continue;
            rect = {std::min(rect.left, x), std::min(rect.top, y), std::max(rect.right, x), std::max(rect.bottom, y)};
        }
    }
    return rect;
}

struct Pass {
    int firstRow, rowStep, firstColumn, columnStep;
};
constexpr Pass adam7[] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                          {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};

enum class Order { TopDown, BottomUp, Passes };

std::vector<float> fittedIn(const FitCase& c, Order order)
{
    FittedScreen fitted(layoutOf(c));
    if (order == Order::Passes) {
        for (const Pass& pass : adam7) {
            if (pass.firstColumn >= c.width) continue;
            for (int y = pass.firstRow; y < c.height; y += pass.rowStep)
                fitted.takePixels(y, pass.firstColumn, pass.columnStep,
                                  pixelsOf(c, y, pass.firstColumn, pass.columnStep).data());
        }
    } else {
        for (int i = 0; i < c.height; ++i) {
            const int y = order == Order::TopDown ? i : c.height - 1 - i;
            fitted.takeRow(y, pixelsOf(c, y, 0, 1).data());
        }
    }
    const std::span<float> levels = fitted.screen();
    return {levels.begin(), levels.end()};
}

class FittedCells : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedCells, AreTheAreaAveragesOfTheirPixelsInWhateverOrderThePixelsCome)
{
    const FitCase& c = GetParam();
    const std::vector<float> levels = fittedIn(c, Order::TopDown);
    const ScreenRect rect = litCells(levels);
    ASSERT_GE(rect.right, rect.left) << "nothing lit";
    const std::vector<long double> expected = areaAverages(c, rect);
    int wrong = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const float level = levels[static_cast<std::size_t>(y) * screenWidth + x];
            const bool inside = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
            const long double want =
                inside ? expected[static_cast<std::size_t>(y - rect.top) * rect.width() + (x - rect.left)] : 0.0L;
            if (std::fabs(level - want) > 1e-6L && wrong++ < 3)
                ADD_FAILURE() << "cell (" << x << ", " << y << "): " << level << ", not " << static_cast<double>(want);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(fittedIn(c, Order::BottomUp) == levels) << "rows bottom up";
    EXPECT_TRUE(fittedIn(c, Order::Passes) == levels) << "interlacing passes";
}

INSTANTIATE_TEST_SUITE_P(Images, FittedCells,
                         ::testing::Values(FitCase{"Rgb8Shrunk1283x961", 1283, 961, 3, 1, 1.0},
                                           FitCase{"GreyAlpha16Tall7x1001", 7, 1001, 2, 2, 1.0},
                                           FitCase{"Rgba8Grown5x3", 5, 3, 4, 1, 1.0},
                                           FitCase{"Grey16Odd37x23", 37, 23, 1, 2, 1.0},
                                           FitCase{"Grey8ScreenShaped641x199", 641, 199, 1, 1, 12.0 / 5.0},
                                           FitCase{"Rgba16Wide2001x13", 2001, 13, 4, 2, 1.0},
                                           FitCase{"Rgb16TallPixels9x6", 9, 6, 3, 2, 3.0},
                                           FitCase{"Rgba8CellForPixel640x200", 640, 200, 4, 1, 12.0 / 5.0},
                                           FitCase{"Grey8OnePixel", 1, 1, 1, 1, 1.0}),
                         CaseName{});

}  // namespace
