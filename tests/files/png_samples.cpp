#include "tests/files/png_samples.h"

#include <stdexcept>

namespace {

int channelCount(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

void appendToString(png_structp png, png_bytep bytes, std::size_t count)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), count);
}

void noFlush(png_structp) {}

struct Reading {
    const std::string* bytes;
    std::size_t at;
};

void readFromString(png_structp png, png_bytep out, std::size_t count)
{
    auto& reading = *static_cast<Reading*>(png_get_io_ptr(png));
    if (reading.bytes->size() - reading.at < count) png_error(png, "short");
    std::copy_n(reading.bytes->data() + reading.at, count, out);
    reading.at += count;
}

// One row packed as the bit depth asks: samples below 8 bits fill bytes from the top bit.
std::vector<png_byte> packedRow(const PngSample& sample, int y)
{
    std::vector<png_byte> row;
    const int channels = channelCount(sample.colourType);
    int bitsUsed = 0;
    for (int x = 0; x < sample.width; ++x) {
        const std::vector<int> values = sample.channels(x, y);
        for (int c = 0; c < channels; ++c) {
            const int value = values.at(static_cast<std::size_t>(c));
            if (sample.bitDepth == 16) {
                row.push_back(static_cast<png_byte>(value >> 8));
                row.push_back(static_cast<png_byte>(value & 0xff));
            } else if (sample.bitDepth == 8) {
                row.push_back(static_cast<png_byte>(value));
            } else {
                if (bitsUsed == 0) row.push_back(0);
                row.back() |= static_cast<png_byte>(value << (8 - sample.bitDepth - bitsUsed));
                bitsUsed = (bitsUsed + sample.bitDepth) % 8;
            }
        }
    }
    return row;
}

}  // namespace

std::string makePng(const PngSample& sample)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not write the sample");
    png_set_write_fn(png, &out, appendToString, noFlush);
    png_set_IHDR(png, info, sample.width, sample.height, sample.bitDepth, sample.colourType,
                 sample.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!sample.palette.empty())
        png_set_PLTE(png, info, sample.palette.data(), static_cast<int>(sample.palette.size()));
    if (sample.pixelsPerUnit) {
        png_set_pHYs(png, info, sample.pixelsPerUnit->first, sample.pixelsPerUnit->second, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < sample.height; ++y) rows.push_back(packedRow(sample, y));
    for (int pass = 0; pass < passes; ++pass) {
        for (const auto& row : rows) png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

ReadPng readPng(const std::string& bytes)
{
    ReadPng result;
    Reading reading{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not read the PNG");
    png_set_read_fn(png, &reading, readFromString);
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.bitDepth = png_get_bit_depth(png, info);
    result.colourType = png_get_color_type(png, info);
    png_uint_32 x = 0, y = 0;
    result.hasPixelsPerUnit = png_get_pHYs(png, info, &x, &y, &result.unitType) != 0;
    result.pixelsPerUnitX = x;
    result.pixelsPerUnitY = y;

    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    png_read_update_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int r = 0; r < result.height; ++r) {
        png_read_row(png, row.data(), nullptr);
        result.grey.emplace_back(row.begin(), row.end());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}
