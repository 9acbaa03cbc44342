#include "files/png_image.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    int descriptor = -1;  // read from this file instead of `input` when set
    std::string* output = nullptr;
    char message[messageBytes] = {};

    void rewind()
    {
        at = 0;
        if (descriptor >= 0) lseek(descriptor, 0, SEEK_SET);
    }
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
    if (io.descriptor >= 0) {
        for (std::size_t done = 0; done < count;) {
            const ssize_t got = read(io.descriptor, out + done, count - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) png_error(png, "the file cannot be read");
            if (got == 0) png_error(png, "the file ends early");
            done += static_cast<std::size_t>(got);
        }
        return;
    }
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
                if ((source[from / 8] >> (7 - from % 8)) & 1)
                    packed[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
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
    if (layout == PngLayout::ScreenPixels)
        png_set_pHYs(png, info, pixelsPerUnitX, pixelsPerUnitY, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// What the reader knows of an image after its header: its size, the layout of the rows libpng
// hands out (8- or 16-bit samples, 16-bit ones big-endian as stored, of grey, grey and alpha, RGB
// or RGBA), whether it is interlaced, and the height of a pixel over its width.
struct ImageLayout {
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleBytes = 1;
    bool interlaced = false;
    double pixelAspect = 1.0;
    std::size_t rowBytes = 0;
};

// Where an image's rows go as they are decoded, top to bottom.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void takeRow(int y, const std::uint8_t* samples) = 0;
};

// An interlaced image is decoded whole once per band of rows of at most this many bytes, so that
// its memory does not grow with its size.
constexpr std::size_t interlacedBandBytes = 8 << 20;

// Every libpng call of the reader, with plain locals as for the writer. Palettes become RGB,
// grey of fewer than 8 bits becomes 8, a transparent colour becomes alpha. With no sink, only
// the header is read into `layout`; with one, the rows from `firstRow` on are decoded and handed
// to it, at most `bandRows` of them (all passes of an interlaced image are read for that band).
bool readWithLibpng(PngIo& io, ImageLayout& layout, RowSink* sink, int firstRow, int bandRows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(io.message, messageBytes, "out of memory");
        return false;
    }
    std::uint8_t* volatile band = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(band);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &io, readInput);
    png_set_user_limits(png, 100'000, 100'000);
#ifdef ZEL_PNG_IGNORE_CRC
    // Fuzzing only: mutated inputs then reach past the checksums into the image data.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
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
        layout.pixelAspect = static_cast<double>(unitsX) / unitsY;
    }

    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.channels = png_get_channels(png, info);
    layout.sampleBytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    layout.interlaced = passes > 1;
    layout.rowBytes = static_cast<std::size_t>(width) * layout.channels * layout.sampleBytes;
    if (png_get_rowbytes(png, info) != layout.rowBytes) png_error(png, "unexpected row layout");
    if (sink) {
        // Rows outside the band are decoded into the row after it and dropped; without
        // interlacing the band is one row, handed on as soon as it is decoded.
        const int rows = std::min(passes == 1 ? 1 : bandRows, layout.height - firstRow);
        band = static_cast<std::uint8_t*>(std::malloc(layout.rowBytes * (static_cast<std::size_t>(rows) + 1)));
        if (!band) png_error(png, "out of memory");
        std::uint8_t* const scratch = band + layout.rowBytes * static_cast<std::size_t>(rows);
        if (passes == 1) {
            for (int y = 0; y < layout.height; ++y) {
                png_read_row(png, band, nullptr);
                sink->takeRow(y, band);
            }
        } else {
            for (int pass = 0; pass < passes; ++pass) {
                for (int y = 0; y < layout.height; ++y) {
                    const bool inBand = y >= firstRow && y < firstRow + rows;
                    png_read_row(png,
                                 inBand ? band + layout.rowBytes * static_cast<std::size_t>(y - firstRow) : scratch,
                                 nullptr);
                }
            }
            for (int y = 0; y < rows; ++y)
                sink->takeRow(firstRow + y, band + layout.rowBytes * static_cast<std::size_t>(y));
        }
        if (passes == 1 || firstRow + rows == layout.height) png_read_end(png, nullptr);
    }
    std::free(band);
    band = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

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

struct Tap {
    int source;
    float weight;
};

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

// The image's luminance over the whole screen, fitted with its shape kept and centred on black,
// built one decoded row at a time: each row is averaged across into the fitted width and added,
// with its weight, to the fitted rows it lies under. Nothing is kept of a row once it is added.
class FittedScreen final : public RowSink {
public:
    explicit FittedScreen(const ImageLayout& image) : image_(image)
    {
        // Shapes in units of a screen pixel's width: the screen is 640 x 480 of them.
        const double shownHeight = static_cast<double>(screenHeight) * pixelsPerUnitX / pixelsPerUnitY;
        const double imageHeight = image.height * image.pixelAspect;
        const double scale = std::min(screenWidth / static_cast<double>(image.width), shownHeight / imageHeight);
        width_ = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, screenWidth);
        height_ = std::clamp(static_cast<int>(std::lround(imageHeight * scale * screenHeight / shownHeight)), 1,
                             screenHeight);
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

    void takeRow(int y, const std::uint8_t* samples) override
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

    std::vector<float> screen() const
    {
        std::vector<float> screen(static_cast<std::size_t>(screenWidth) * screenHeight, 0.0f);
        for (int y = 0; y < height_; ++y) {
            std::copy_n(fitted_.begin() + static_cast<std::ptrdiff_t>(y) * width_, width_,
                        screen.begin() + static_cast<std::ptrdiff_t>(top_ + y) * screenWidth + left_);
        }
        return screen;
    }

private:
    ImageLayout image_;
    int width_ = 0;
    int height_ = 0;
    int left_ = 0;
    int top_ = 0;
    bool copied_ = false;
    std::vector<std::vector<Tap>> across_;
    std::vector<std::vector<Tap>> down_;
    std::vector<float> levels_;
    std::vector<float> narrowed_;
    std::vector<float> fitted_;
    int firstOpenRow_ = 0;
};

// Decodes the image into the fitted screen: in one go, or an interlaced image band by band,
// reading the file again from its start for each band.
std::vector<float> fittedLevels(PngIo& io)
{
    const auto fail = [&io] { throw PngError(std::string("damaged PNG: ") + io.message); };
    ImageLayout layout;
    io.rewind();
    if (!readWithLibpng(io, layout, nullptr, 0, 0)) fail();
    FittedScreen fitted(layout);
    const int bandRows = layout.interlaced
                             ? static_cast<int>(std::max<std::size_t>(1, interlacedBandBytes / layout.rowBytes))
                             : layout.height;
    for (int first = 0; first < layout.height; first += bandRows) {
        io.rewind();
        if (!readWithLibpng(io, layout, &fitted, first, bandRows)) fail();
    }
    return fitted.screen();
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
    if (!writeWithLibpng(io, rowsOf(memory, layout, region), region.width(), layout))
        throw PngError(std::string("cannot encode PNG: ") + io.message);
    return out;
}

DisplayMemory decodePng(std::string_view bytes, Reduction reduction)
{
    if (!startsLikePng(bytes)) throw PngError("not a PNG file");
    PngIo io;
    io.input = bytes;
    return reduced(fittedLevels(io), reduction);
}

DisplayMemory decodePngFile(int descriptor, Reduction reduction)
{
    std::array<char, 8> start{};
    std::size_t got = 0;
    while (got < start.size()) {
        const ssize_t n = read(descriptor, start.data() + got, start.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PngError("the file cannot be read");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (!startsLikePng(std::string_view(start.data(), got))) throw PngError("not a PNG file");
    PngIo io;
    io.descriptor = descriptor;
    return reduced(fittedLevels(io), reduction);
}
