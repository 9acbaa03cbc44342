#include "files/png_image.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t largestImagePixels = 40'000'000;
constexpr std::size_t messageBytes = 160;

// What the libpng callbacks share: the bytes being read or the text being written, and the
// first error libpng reported.
struct PngIo {
    std::string_view input;
    std::size_t at = 0;
    std::string* output = nullptr;
    char message[messageBytes] = {};
};

PngIo& ioOf(png_structp png) { return *static_cast<PngIo*>(png_get_io_ptr(png)); }

void onError(png_structp png, png_const_charp text)
{
    auto& io = *static_cast<PngIo*>(png_get_error_ptr(png));
    if (io.message[0] == '\0') std::snprintf(io.message, messageBytes, "%s", text);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readInput(png_structp png, png_bytep out, std::size_t count)
{
    PngIo& io = ioOf(png);
    if (io.input.size() - io.at < count) png_error(png, "the file ends early");
    std::memcpy(out, io.input.data() + io.at, count);
    io.at += count;
}

void writeOutput(png_structp png, png_bytep bytes, std::size_t count)
{
    PngIo& io = ioOf(png);
    try {
        io.output->append(reinterpret_cast<const char*>(bytes), count);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

void flushOutput(png_structp) {}

int viewRowsOf(int screenRows) { return (screenRows * pixelsPerUnitX + pixelsPerUnitY / 2) / pixelsPerUnitY; }

// The region's rows packed as libpng takes them, leftmost pixel in the top bit; for the view each
// screen row stands for two or three rows.
std::vector<std::vector<std::uint8_t>> rowsOf(const DisplayMemory& memory, PngLayout layout, ScreenRect region)
{
    const int height = layout == PngLayout::ScreenPixels ? region.height() : viewRowsOf(region.height());
    std::vector<std::vector<std::uint8_t>> rows;
    for (int row = 0; row < height; ++row) {
        const int y = region.top + (layout == PngLayout::ScreenPixels ? row : screenRowOfViewRow(row));
        const std::uint8_t* source = memory.data() + rowOffset(y);
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(region.width() + 7) / 8, 0);
        if (region.left % 8 == 0) {
            std::copy_n(source + region.left / 8, packed.size(), packed.begin());
            if (region.width() % 8) packed.back() &= static_cast<std::uint8_t>(0xff00 >> (region.width() % 8));
        } else {
            for (int x = 0; x < region.width(); ++x) {
                const int from = region.left + x;
                if ((source[from / 8] >> (7 - from % 8)) & 1) packed[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        rows.push_back(std::move(packed));
    }
    return rows;
}

// Every libpng call of the writer; its locals are plain values, so a longjmp out of libpng
// skips no destructor.
bool writeWithLibpng(PngIo& io, const std::vector<std::vector<std::uint8_t>>& rows, int width, PngLayout layout)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &io, writeOutput, flushOutput);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows.size()), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout == PngLayout::ScreenPixels) png_set_pHYs(png, info, pixelsPerUnitX, pixelsPerUnitY, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A decoded image: 8- or 16-bit samples (16-bit ones big-endian, as stored) of grey, grey and
// alpha, RGB or RGBA, and the height of a pixel over its width.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleBytes = 1;
    double pixelAspect = 1.0;
    std::vector<std::uint8_t> samples;
    std::vector<png_bytep> rows;
};

// Every libpng call of the reader, with plain locals as for the writer. Palettes become RGB,
// grey of fewer than 8 bits becomes 8, a transparent colour becomes alpha.
bool readWithLibpng(PngIo& io, DecodedImage& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(io.message, messageBytes, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &io, readInput);
    png_set_user_limits(png, 100'000, 100'000);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (static_cast<std::size_t>(width) * height > largestImagePixels) {
        std::snprintf(io.message, messageBytes, "the image is too large (%u x %u pixels)", width, height);
        png_error(png, io.message);
    }
    png_uint_32 unitsX = 0, unitsY = 0;
    int unitType = 0;
    if (png_get_pHYs(png, info, &unitsX, &unitsY, &unitType) && unitsX > 0 && unitsY > 0) {
        image.pixelAspect = static_cast<double>(unitsX) / unitsY;
    }

    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.channels = png_get_channels(png, info);
    image.sampleBytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * image.channels * image.sampleBytes;
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");
    image.samples.resize(rowBytes * height);
    image.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) image.rows[y] = image.samples.data() + rowBytes * y;
    png_read_image(png, image.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

DecodedImage readImage(std::string_view bytes)
{
    if (!startsLikePng(bytes)) throw PngError("not a PNG file");
    PngIo io;
    io.input = bytes;
    DecodedImage image;
    if (!readWithLibpng(io, image)) throw PngError(std::string("damaged PNG: ") + io.message);
    return image;
}

// Luminance 0 .. 1 of each pixel, composited over black.
std::vector<float> luminanceOf(const DecodedImage& image)
{
    const int step = image.sampleBytes;
    const float full = step == 2 ? 65535.0f : 255.0f;
    const bool hasAlpha = image.channels == 2 || image.channels == 4;
    const bool grey = image.channels <= 2;
    std::vector<float> levels(static_cast<std::size_t>(image.width) * image.height);
    const std::uint8_t* p = image.samples.data();
    auto sample = [step](const std::uint8_t* at) { return step == 2 ? (at[0] << 8) | at[1] : at[0]; };
    for (float& level : levels) {
        const float value = grey ? static_cast<float>(sample(p))
                                 : 0.2126f * sample(p) + 0.7152f * sample(p + step) + 0.0722f * sample(p + 2 * step);
        p += step * (grey ? 1 : 3);
        level = value / full;
        if (hasAlpha) {
            level *= static_cast<float>(sample(p)) / full;
            p += step;
        }
    }
    return levels;
}

struct Tap {
    int source;
    float weight;
};

// For each of `to` cells the source cells under it and how much of it each covers: an average
// over the area, which at equal sizes copies each cell.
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

std::vector<float> resampled(const std::vector<float>& levels, int width, int height, int toWidth, int toHeight)
{
    const auto across = boxTaps(width, toWidth);
    const auto down = boxTaps(height, toHeight);
    std::vector<float> narrowed(static_cast<std::size_t>(toWidth) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < toWidth; ++x) {
            float sum = 0.0f;
            for (const Tap& tap : across[x]) sum += tap.weight * levels[static_cast<std::size_t>(y) * width + tap.source];
            narrowed[static_cast<std::size_t>(y) * toWidth + x] = sum;
        }
    }
    std::vector<float> result(static_cast<std::size_t>(toWidth) * toHeight);
    for (int y = 0; y < toHeight; ++y) {
        for (int x = 0; x < toWidth; ++x) {
            float sum = 0.0f;
            for (const Tap& tap : down[y]) sum += tap.weight * narrowed[static_cast<std::size_t>(tap.source) * toWidth + x];
            result[static_cast<std::size_t>(y) * toWidth + x] = sum;
        }
    }
    return result;
}

// The image's luminance over the whole screen: fitted with its shape kept, centred on black.
std::vector<float> fittedToScreen(const DecodedImage& image)
{
    // Shapes in units of a screen pixel's width: the screen is 640 x 480 of them.
    const double shownHeight = static_cast<double>(screenHeight) * pixelsPerUnitX / pixelsPerUnitY;
    const double imageHeight = image.height * image.pixelAspect;
    const double scale = std::min(screenWidth / static_cast<double>(image.width), shownHeight / imageHeight);
    const int width = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, screenWidth);
    const int height = std::clamp(static_cast<int>(std::lround(imageHeight * scale * screenHeight / shownHeight)), 1,
                                  screenHeight);
    std::vector<float> levels = luminanceOf(image);
    if (width == screenWidth && height == screenHeight && image.width == width && image.height == height) return levels;
    const std::vector<float> fitted = resampled(levels, image.width, image.height, width, height);

    std::vector<float> screen(static_cast<std::size_t>(screenWidth) * screenHeight, 0.0f);
    const int left = (screenWidth - width) / 2;
    const int top = (screenHeight - height) / 2;
    for (int y = 0; y < height; ++y) {
        std::copy_n(fitted.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                    screen.begin() + static_cast<std::ptrdiff_t>(top + y) * screenWidth + left);
    }
    return screen;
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
    memory[static_cast<std::size_t>(rowOffset(y) + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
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

}  // namespace

int screenRowOfViewRow(int viewRow)
{
    // The screen row whose band of 2.4 view rows holds the centre of this view row.
    return (viewRow * 2 + 1) * pixelsPerUnitY / (2 * pixelsPerUnitX);
}

bool startsLikePng(std::string_view bytes)
{
    return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::string encodePng(const DisplayMemory& memory, PngLayout layout, ScreenRect region)
{
    const bool inside = region.left >= 0 && region.top >= 0 && region.width() > 0 && region.height() > 0 &&
                        region.right < screenWidth && region.bottom < screenHeight;
    if (!inside) throw PngError("the region is not on the screen");
    std::string out;
    out.reserve(displayMemoryBytes * 2);
    PngIo io;
    io.output = &out;
    if (!writeWithLibpng(io, rowsOf(memory, layout, region), region.width(), layout)) throw PngError(std::string("cannot encode PNG: ") + io.message);
    return out;
}

DisplayMemory decodePng(std::string_view bytes, Reduction reduction)
{
    return reduced(fittedToScreen(readImage(bytes)), reduction);
}
