#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "files/gif_writer.h"
#include "tests/support/gif_frames.h"
#include "tests/support/zel_run.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;

struct FrameCase {
    const char* name;
    GifWriter::Rectangle area;
    // The pixel of the rectangle at (x, y): 0, 1 or unchangedPixel.
    std::function<std::uint8_t(int x, int y)> pixel;
};

// A bit of the pixel's index well mixed (splitmix64's finaliser), so that no pattern shows that
// the coder's table could learn.
std::uint8_t noise(int x, int y)
{
    std::uint64_t z = static_cast<std::uint64_t>(y * width + x + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint8_t>((z ^ (z >> 31)) & 1);
}

// Frames that take each path of the coder: long runs, runs of every length, noise that fills its
// table of strings many times over, a run that starts as the table fills, single pixels, and
// unchanged pixels that must leave the frame below as it was.
const std::vector<FrameCase>& frameCases()
{
    static const std::vector<FrameCase> cases = {
        {"all white", {0, 0, width, height}, [](int, int) { return std::uint8_t{1}; }},
        {"one black pixel in the corner", {width - 1, height - 1, 1, 1}, [](int, int) { return std::uint8_t{0}; }},
        {"noise", {0, 0, width, height}, noise},
        {"runs of every length",
         {0, 0, width, height},
         [](int x, int y) {
             const int at = y * width + x;
             int length = 1;
             int start = 0;
             while (start + length <= at) start += length++;
             return static_cast<std::uint8_t>(length & 1);
         }},
        {"noise, then one long run",
         {0, 0, width, height},
         [](int x, int y) { return y < 100 ? noise(x, y) : std::uint8_t{1}; }},
        {"a checkerboard with unchanged squares",
         {40, 20, 200, 120},
         [](int x, int y) {
             const int square = (x / 8 + y / 8) % 3;
             return square == 2 ? unchangedPixel : static_cast<std::uint8_t>(square);
         }},
        {"a one-pixel column", {100, 0, 1, height}, [](int, int y) { return static_cast<std::uint8_t>(y % 3 == 0); }},
    };
    return cases;
}

// The frames as a browser composes them, worked out pixel by pixel.
std::vector<std::vector<std::uint8_t>> expectedFrames()
{
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> canvas(width * height, 0);
    for (const FrameCase& frame : frameCases()) {
        for (int y = 0; y < frame.area.height; ++y) {
            for (int x = 0; x < frame.area.width; ++x) {
                const std::uint8_t value = frame.pixel(x, y);
                if (value != unchangedPixel) canvas[(frame.area.top + y) * width + frame.area.left + x] = value;
            }
        }
        frames.push_back(canvas);
    }
    return frames;
}

// The image data of plain LZW, one pixel at a time, with the longest string of the table at each
// step: a clear code first, codes a bit wider once the newest code needs it, and the table cleared
// once it holds 4,095 codes.
std::string plainLzw(const std::vector<std::uint8_t>& pixels)
{
    std::string packed;
    std::uint32_t bits = 0;
    int bitCount = 0;
    const auto put = [&](int code, int width) {
        bits |= static_cast<std::uint32_t>(code) << bitCount;
        for (bitCount += width; bitCount >= 8; bitCount -= 8, bits >>= 8) packed += static_cast<char>(bits & 0xff);
    };
    constexpr int clear = 4;
    std::map<std::pair<int, int>, int> table;
    int width = 3;
    int newest = clear + 1;
    put(clear, width);
    int current = -1;
    for (const std::uint8_t pixel : pixels) {
        if (current < 0) {
            current = pixel;
        } else if (const auto known = table.find({current, pixel}); known != table.end()) {
            current = known->second;
        } else {
            put(current, width);
            table[{current, pixel}] = ++newest;
            if (newest >= (1 << width) && width < 12) ++width;
            if (newest == 4095) {
                put(clear, width);
                table.clear();
                width = 3;
                newest = clear + 1;
            }
            current = pixel;
        }
    }
    if (current >= 0) put(current, width);
    put(clear + 1, width);
    if (bitCount > 0) packed += static_cast<char>(bits);
    std::string blocks(1, '\2');
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::string block = packed.substr(at, 255);
        blocks += static_cast<char>(block.size()) + block;
    }
    return blocks + '\0';
}

// "" when the bytes are equal, else where they first differ.
std::string firstDifferingByte(const std::string& actual, const std::string& expected)
{
    const auto [at, _] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (actual == expected) return "";
    return "byte " + std::to_string(at - actual.begin()) + " differs; " + std::to_string(actual.size()) +
           " bytes, expected " + std::to_string(expected.size());
}

TEST(GifWriter, EachFrameIsCodedAsPlainLzwCodesItsPixels)
{
    std::vector<std::string> pieces;
    GifWriter gif(width, height, [&](std::string_view piece) { pieces.emplace_back(piece); });
    for (const FrameCase& frame : frameCases()) {
        SCOPED_TRACE(frame.name);
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < frame.area.height; ++y) {
            for (int x = 0; x < frame.area.width; ++x) pixels.push_back(frame.pixel(x, y));
        }
        gif.frame(frame.area, 1, [&](int y, std::span<std::uint8_t> row) {
            for (std::size_t x = 0; x < row.size(); ++x) row[x] = frame.pixel(static_cast<int>(x), y);
        });
        // After the frame's graphic control (8 bytes) and its image descriptor (10).
        EXPECT_EQ(firstDifferingByte(pieces.back().substr(18), plainLzw(pixels)), "");
    }
}

TEST(GifWriter, FramesDecodeByGiflibAndByPillowToThePixelsWrittenWithTheirDelays)
{
    TempFolder folder;
    const std::string path = folder.file("frames.gif");
    std::string bytes;
    GifWriter gif(width, height, [&](std::string_view piece) { bytes.append(piece); });
    int delay = 2;
    for (const FrameCase& frame : frameCases()) {
        gif.frame(frame.area, delay++, [&](int y, std::span<std::uint8_t> row) {
            for (std::size_t x = 0; x < row.size(); ++x) row[x] = frame.pixel(static_cast<int>(x), y);
        });
    }
    gif.finish();
    writeFileBytes(path, bytes);

    const auto expected = expectedFrames();
    for (const auto& decode : {decodeGifWithGiflib, decodeGifWithPillow}) {
        const DecodedGif decoded = decode(path);
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
        EXPECT_TRUE(decoded.loops);
        ASSERT_EQ(decoded.frames.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(frameCases()[i].name);
            EXPECT_EQ(firstDifference(decoded.frames[i].pixels, expected[i], width), "");
            EXPECT_EQ(decoded.frames[i].delayHundredths, static_cast<int>(2 + i));
        }
    }
}

}  // namespace
