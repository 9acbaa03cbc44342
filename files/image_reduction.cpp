#include "files/image_reduction.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Luminance 0 .. 1 of each pixel of a row, composited over black.
void luminanceOfRow(const ImageLayout& image, const std::uint8_t* p, float* levels)
{
    const int step = image.sampleBytes;
    const float full = step == 2 ? 65535.0f : 255.0f;
    const bool hasAlpha = image.channels == 2 || image.channels == 4;
    const bool grey = image.channels <= 2;
    auto sample = [step](const std::uint8_t* at) { return step == 2 ? (at[0] << 8) | at[1] : at[0]; };
    for (int x = 0; x < image.width; ++x) {
        const float value = grey ? static_cast<float>(sample(p))
                                 : 0.2126f * sample(p) + 0.7152f * sample(p + step) + 0.0722f * sample(p + 2 * step);
        p += step * (grey ? 1 : 3);
        float level = value / full;
        if (hasAlpha) {
            level *= static_cast<float>(sample(p)) / full;
            p += step;
        }
        levels[x] = level;
    }
}

using Tap = FittedScreen::Tap;

// For each of `to` cells the source cells under it and how much of it each covers: an average
// over the area, which at equal sizes copies each cell. The sources of a cell are consecutive.
std::vector<std::vector<Tap>> boxTaps(int from, int to)
{
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double low = i * step;
        const double high = (i + 1) * step;
        double total = 0.0;
        for (int j = static_cast<int>(std::floor(low)); j < std::min(from, static_cast<int>(std::ceil(high))); ++j) {
            const double cover = std::min(high, j + 1.0) - std::max(low, static_cast<double>(j));
            if (cover > 0.0) {
                taps[i].push_back({j, static_cast<float>(cover)});
                total += cover;
            }
        }
        for (Tap& tap : taps[i]) tap.weight = static_cast<float>(tap.weight / total);
    }
    return taps;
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

void setWhite(DisplayMemory& memory, int x, int y)
{
    memory[static_cast<std::size_t>(rowOffset(y)) + static_cast<std::size_t>(x / 8)] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
}

}  // namespace

FittedScreen::FittedScreen(const ImageLayout& image) : image_(image)
{
    // Shapes in units of a screen pixel's width: the screen is 640 x 480 of them.
    const double shownHeight = static_cast<double>(screenHeight) * pixelsPerUnitX / pixelsPerUnitY;
    const double imageHeight = image.height * image.pixelAspect;
    const double scale = std::min(screenWidth / static_cast<double>(image.width), shownHeight / imageHeight);
    width_ = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, screenWidth);
    height_ =
        std::clamp(static_cast<int>(std::lround(imageHeight * scale * screenHeight / shownHeight)), 1, screenHeight);
    copied_ = width_ == screenWidth && height_ == screenHeight && image.width == width_ && image.height == height_;
    left_ = (screenWidth - width_) / 2;
    top_ = (screenHeight - height_) / 2;
    levels_.resize(static_cast<std::size_t>(image.width));
    narrowed_.resize(static_cast<std::size_t>(width_));
    fitted_.assign(static_cast<std::size_t>(width_) * height_, 0.0f);
    if (!copied_) {
        across_ = boxTaps(image.width, width_);
        down_ = boxTaps(image.height, height_);
    }
}

void FittedScreen::takeRow(int y, const std::uint8_t* samples)
{
    luminanceOfRow(image_, samples, levels_.data());
    if (copied_) {
        std::copy(levels_.begin(), levels_.end(), fitted_.begin() + static_cast<std::ptrdiff_t>(y) * width_);
        return;
    }
    for (int x = 0; x < width_; ++x) {
        float sum = 0.0f;
        for (const Tap& tap : across_[x]) sum += tap.weight * levels_[tap.source];
        narrowed_[x] = sum;
    }
    // The fitted rows under source row y follow one another; those wholly above it are done.
    while (down_[firstOpenRow_].back().source < y) ++firstOpenRow_;
    for (int row = firstOpenRow_; row < height_ && down_[row].front().source <= y; ++row) {
        const Tap& tap = down_[row][static_cast<std::size_t>(y - down_[row].front().source)];
        float* out = fitted_.data() + static_cast<std::size_t>(row) * width_;
        for (int x = 0; x < width_; ++x) out[x] += tap.weight * narrowed_[x];
    }
}

std::vector<float> FittedScreen::screen() const
{
    std::vector<float> screen(static_cast<std::size_t>(screenWidth) * screenHeight, 0.0f);
    for (int y = 0; y < height_; ++y) {
        std::copy_n(fitted_.begin() + static_cast<std::ptrdiff_t>(y) * width_, width_,
                    screen.begin() + static_cast<std::ptrdiff_t>(top_ + y) * screenWidth + left_);
    }
    return screen;
}

DisplayMemory reduced(std::vector<float> levels, Reduction reduction)
{
    DisplayMemory memory{};
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * screenWidth + x;
            const float level = levels[at];
            bool white = false;
            switch (reduction) {
            case Reduction::Threshold: white = level >= 0.5f; break;
            case Reduction::Ordered: white = level >= (bayer[y % 8][x % 8] + 0.5f) / 64.0f; break;
            case Reduction::Diffusion: {
                white = level >= 0.5f;
                const float error = level - (white ? 1.0f : 0.0f);
                if (x + 1 < screenWidth) levels[at + 1] += error * 7.0f / 16.0f;
                if (y + 1 < screenHeight) {
                    const std::size_t below = at + screenWidth;
                    if (x > 0) levels[below - 1] += error * 3.0f / 16.0f;
                    levels[below] += error * 5.0f / 16.0f;
                    if (x + 1 < screenWidth) levels[below + 1] += error * 1.0f / 16.0f;
                }
                break;
            }
            }
            if (white) setWhite(memory, x, y);
        }
    }
    return memory;
}
