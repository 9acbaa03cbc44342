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
// A file is read in pieces of this many bytes: a small PNG in one read.
constexpr std::size_t fileChunkBytes = 256 << 10;

// What the libpng callbacks share: the bytes being read (all of them, or what the last read of the
// file brought into `buffer`) or the text being written, and the first error libpng reported.
struct PngIo {
    std::string_view input;
    std::size_t at = 0;
    int descriptor = -1;  // read from this file into `buffer` when `input` is used up
    std::vector<char>* buffer = nullptr;
    std::string* output = nullptr;
    char message[messageBytes] = {};

    // Reads the file's next bytes into the buffer; false at its end or when the read fails (then
    // with the message set).
    bool refill()
    {
        while (true) {
            const ssize_t got = read(descriptor, buffer->data(), buffer->size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) std::snprintf(message, messageBytes, "the file cannot be read");
            input = std::string_view(buffer->data(), got > 0 ? static_cast<std::size_t>(got) : 0);
            at = 0;
            return got > 0;
        }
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
    while (count > 0) {
        if (io.at == io.input.size() && (io.descriptor < 0 || !io.refill())) {
            png_error(png, io.message[0] != '\0' ? io.message : "the file ends early");
        }
        const std::size_t part = std::min(count, io.input.size() - io.at);
        std::memcpy(out, io.input.data() + io.at, part);
        io.at += part;
        out += part;
        count -= part;
    }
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

// What one thread keeps from image to image: the file's bytes as read, a decoded row, and the
// fitted screen with its sums.
struct DecodeBuffers {
    std::vector<char> file;  // sized on the first read of a file
    std::vector<std::uint8_t> row;
    FittedScreen fitted;
};

// Every libpng call of the reader, with plain locals as for the writer. Palettes become RGB,
// grey of fewer than 8 bits becomes 8, a transparent colour becomes alpha. The header is read,
// then every row is decoded and added to `buffers.fitted`; an interlaced image's passes, each
// row of a pass as the pixels of that pass in its row.
bool readWithLibpng(PngIo& io, DecodeBuffers& buffers)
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
    ImageLayout layout;
    png_uint_32 unitsX = 0, unitsY = 0;
    int unitType = 0;
    if (png_get_pHYs(png, info, &unitsX, &unitsY, &unitType) && unitsX > 0 && unitsY > 0) {
        layout.pixelAspect = static_cast<double>(unitsX) / unitsY;
    }

    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_read_update_info(png, info);

    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.channels = png_get_channels(png, info);
    layout.sampleBytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    layout.interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    layout.rowBytes = static_cast<std::size_t>(width) * layout.channels * layout.sampleBytes;
    if (png_get_rowbytes(png, info) != layout.rowBytes) png_error(png, "unexpected row layout");
    bool ready = true;
    try {
        buffers.row.resize(layout.rowBytes);
        buffers.fitted.start(layout);
    } catch (const std::bad_alloc&) {
        ready = false;
    }
    if (!ready) png_error(png, "out of memory");
    png_bytep const row = buffers.row.data();
    if (!layout.interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            buffers.fitted.takeRow(static_cast<int>(y), row);
        }
    } else {
        // Without libpng's interlace handling each row read is one row of a pass, its pixels
        // packed; passes with no pixels in this image are skipped, as libpng skips them.
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
            if (rows == 0 || PNG_PASS_COLS(width, pass) == 0) continue;
            for (png_uint_32 passRow = 0; passRow < rows; ++passRow) {
                png_read_row(png, row, nullptr);
                buffers.fitted.takePixels(static_cast<int>(PNG_ROW_FROM_PASS_ROW(passRow, pass)),
                                          PNG_PASS_START_COL(pass), 1 << PNG_PASS_COL_SHIFT(pass), row);
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

DecodeBuffers& buffersOfThisThread()
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: scratch, filled anew by each decode
    thread_local DecodeBuffers buffers;
    return buffers;
}

// Decodes the image once, in one pass over its bytes, and reduces the fitted screen.
DisplayMemory decoded(PngIo& io, DecodeBuffers& buffers, Reduction reduction)
{
    if (!readWithLibpng(io, buffers)) throw PngError(std::string("damaged PNG: ") + io.message);
    return reduced(buffers.fitted.screen(), reduction);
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
    return decoded(io, buffersOfThisThread(), reduction);
}

DisplayMemory decodePngFile(int descriptor, Reduction reduction)
{
    DecodeBuffers& buffers = buffersOfThisThread();
    std::vector<char>& file = buffers.file;
    file.resize(fileChunkBytes);
    // The first read brings the signature (and mostly the whole file); libpng starts on the same
    // bytes.
    std::size_t got = 0;
    while (got < 8) {
        const ssize_t n = read(descriptor, file.data() + got, file.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PngError("the file cannot be read");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    PngIo io;
    io.input = std::string_view(file.data(), got);
    if (!startsLikePng(io.input)) throw PngError("not a PNG file");
    io.descriptor = descriptor;
    io.buffer = &file;
    return decoded(io, buffers, reduction);
}
