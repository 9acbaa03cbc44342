#include "files/image_reduction.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A white opaque pixel's level: luminance weights in ten-thousandths times the largest sample,
// times the largest alpha where 8-bit alpha multiplies in (16-bit alpha is divided out again).
double fullLevel(const ImageLayout& image)
{
    if (image.sampleBytes == 2) return 10000.0 * 65535;
    const bool hasAlpha = image.channels == 2 || image.channels == 4;
    return 10000.0 * 255 * (hasAlpha ? 255 : 1);
}

// Each pixel's luminance, composited over black, as a whole number of at most 10000 x 65535.
template <int Channels, int Bytes>
void luminanceOf(const std::uint8_t* samples, int count, std::uint32_t* levels)
{
    constexpr bool hasAlpha = Channels == 2 || Channels == 4;
    for (int i = 0; i < count; ++i, samples += Channels * Bytes) {
        const auto sample = [samples](int channel) -> std::uint64_t {
            if constexpr (Bytes == 2) return (samples[2 * channel] << 8) | samples[2 * channel + 1];
            return samples[channel];
        };
        std::uint64_t level = Channels <= 2 ? 10000 * sample(0) : 2126 * sample(0) + 7152 * sample(1) + 722 * sample(2);
        if constexpr (hasAlpha) {
            const std::uint64_t alpha = sample(Channels - 1);
            level = Bytes == 2 ? (level * alpha + 32767) / 65535 : level * alpha;
        }
        levels[i] = static_cast<std::uint32_t>(level);
    }
}

template <int Bytes>
void luminanceOf(int channels, const std::uint8_t* samples, int count, std::uint32_t* levels)
{
    switch (channels) {
    case 1: luminanceOf<1, Bytes>(samples, count, levels); break;
    case 2: luminanceOf<2, Bytes>(samples, count, levels); break;
    case 3: luminanceOf<3, Bytes>(samples, count, levels); break;
    default: luminanceOf<4, Bytes>(samples, count, levels); break;
    }
}

constexpr std::array<std::array<int, 8>, 8> bayer{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

}  // namespace

void FittedScreen::start(const ImageLayout& image)
{
    image_ = image;
    // Shapes in units of a screen pixel's width: the screen is 640 x 480 of them.
    const double shownHeight = static_cast<double>(screenHeight) * pixelsPerUnitX / pixelsPerUnitY;
    const double imageHeight = image.height * image.pixelAspect;
    const double scale = std::min(screenWidth / static_cast<double>(image.width), shownHeight / imageHeight);
    width_ = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, screenWidth);
    height_ =
        std::clamp(static_cast<int>(std::lround(imageHeight * scale * screenHeight / shownHeight)), 1, screenHeight);
    left_ = (screenWidth - width_) / 2;
    top_ = (screenHeight - height_) / 2;
    full_ = fullLevel(image);
    // Cell for pixel, each cell's sum would be its one pixel's level times W x H: the level is
    // kept alone, and a white cell's sum is the full level.
    oneToOne_ = width_ == image.width && height_ == image.height;
    whole_ = oneToOne_ ? full_ : static_cast<double>(image.width) * image.height * full_;
    // Fitted column c spans [c W, (c + 1) W] and source column j spans [j w, (j + 1) w], for an
    // image W wide fitted into w columns: their overlaps are whole numbers, W in all for a column.
    const std::int64_t sourceWidth = image.width;
    columns_.clear();
    weights_.clear();
    for (std::int64_t c = 0; c < width_; ++c) {
        const std::int64_t low = c * sourceWidth;
        const std::int64_t high = low + sourceWidth;
        const Column column{static_cast<int>(low / width_), static_cast<int>((high - 1) / width_), weights_.size()};
        for (std::int64_t j = column.firstSource; j <= column.lastSource; ++j)
            weights_.push_back(
                static_cast<std::uint32_t>(std::min(high, (j + 1) * width_) - std::max(low, j * width_)));
        columns_.push_back(column);
    }
    levels_.resize(static_cast<std::size_t>(image.width));
    narrowed_.resize(static_cast<std::size_t>(width_));
    sums_.assign(static_cast<std::size_t>(width_) * height_, 0);
}

void FittedScreen::takePixels(int y, int firstColumn, int columnStep, const std::uint8_t* samples)
{
    const int count = (image_.width - firstColumn + columnStep - 1) / columnStep;
    if (image_.sampleBytes == 2) luminanceOf<2>(image_.channels, samples, count, levels_.data());
    else luminanceOf<1>(image_.channels, samples, count, levels_.data());
    if (oneToOne_) {
        std::uint64_t* out = sums_.data() + static_cast<std::size_t>(y) * width_ + firstColumn;
        for (int k = 0; k < count; ++k) out[static_cast<std::ptrdiff_t>(k) * columnStep] += levels_[k];
        return;
    }
    for (int c = 0; c < width_; ++c) {
        const Column& column = columns_[static_cast<std::size_t>(c)];
        int k = column.firstSource > firstColumn ? (column.firstSource - firstColumn + columnStep - 1) / columnStep : 0;
        const std::uint32_t* weights = weights_.data() + column.firstWeight;
        std::uint64_t sum = 0;
        for (int j = firstColumn + k * columnStep; j <= column.lastSource; j += columnStep, ++k)
            sum += static_cast<std::uint64_t>(weights[j - column.firstSource]) * levels_[static_cast<std::size_t>(k)];
        narrowed_[static_cast<std::size_t>(c)] = sum;
    }
    // Fitted row r spans [r H, (r + 1) H] and source row y spans [y h, (y + 1) h], as across.
    const std::int64_t sourceHeight = image_.height;
    const std::int64_t low = static_cast<std::int64_t>(y) * height_;
    const std::int64_t high = low + height_;
    for (std::int64_t r = low / sourceHeight; r < height_ && r * sourceHeight < high; ++r) {
        const auto over =
            static_cast<std::uint64_t>(std::min(high, (r + 1) * sourceHeight) - std::max(low, r * sourceHeight));
        std::uint64_t* out = sums_.data() + static_cast<std::size_t>(r) * width_;
        for (int c = 0; c < width_; ++c) out[c] += over * narrowed_[static_cast<std::size_t>(c)];
    }
}

std::span<float> FittedScreen::screen()
{
    screen_.assign(static_cast<std::size_t>(screenWidth) * screenHeight, 0.0f);
    const double perSum = 1.0 / whole_;
    for (int r = 0; r < height_; ++r) {
        const std::uint64_t* sums = sums_.data() + static_cast<std::size_t>(r) * width_;
        float* out = screen_.data() + static_cast<std::size_t>(top_ + r) * screenWidth + left_;
        // The sums are below 2^63; a level is rounded once to double and once to float.
        for (int c = 0; c < width_; ++c)
            out[c] = static_cast<float>(static_cast<double>(static_cast<std::int64_t>(sums[c])) * perSum);
    }
    return screen_;
}

namespace {

// One row of levels as bits, leftmost pixel in the top bit; diffusion hands each pixel's error on
// to its neighbours to the right and in the row below.
template <Reduction How>
void reduceRow(float* row, int y, std::uint8_t* out)
{
    const auto whiteAt = [&](int x) {
        const float level = row[x];
        if constexpr (How == Reduction::Threshold) return level >= 0.5f;
        if constexpr (How == Reduction::Ordered) return level >= (bayer[y % 8][x % 8] + 0.5f) / 64.0f;
        const bool white = level >= 0.5f;
        const float error = level - (white ? 1.0f : 0.0f);
        if (x + 1 < screenWidth) row[x + 1] += error * 7.0f / 16.0f;
        if (y + 1 < screenHeight) {
            float* below = row + screenWidth + x;
            if (x > 0) below[-1] += error * 3.0f / 16.0f;
            below[0] += error * 5.0f / 16.0f;
            if (x + 1 < screenWidth) below[1] += error * 1.0f / 16.0f;
        }
        return white;
    };
    for (int x = 0; x < screenWidth; x += 8) {
        unsigned byte = 0;
        for (int bit = 0; bit < 8; ++bit) byte = byte << 1 | (whiteAt(x + bit) ? 1u : 0u);
        out[x / 8] = static_cast<std::uint8_t>(byte);
    }
}

}  // namespace

DisplayMemory reduced(std::span<float> levels, Reduction reduction)
{
    DisplayMemory memory{};
    for (int y = 0; y < screenHeight; ++y) {
        float* row = levels.data() + static_cast<std::size_t>(y) * screenWidth;
        std::uint8_t* out = memory.data() + rowOffset(y);
        switch (reduction) {
        case Reduction::Threshold: reduceRow<Reduction::Threshold>(row, y, out); break;
        case Reduction::Ordered: reduceRow<Reduction::Ordered>(row, y, out); break;
        case Reduction::Diffusion: reduceRow<Reduction::Diffusion>(row, y, out); break;
        }
    }
    return memory;
}
