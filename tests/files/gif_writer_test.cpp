#include <gtest/gtest.h>

#include <random>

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

std::uint8_t noise(int x, int y)
{
    return static_cast<std::uint8_t>(std::minstd_rand(static_cast<unsigned>(y * width + x + 1))() & 1);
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
