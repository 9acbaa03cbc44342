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

#include "files/image_reduction.h"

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

}  // namespace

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
