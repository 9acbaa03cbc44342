// Animated GIF images of black-and-white frames, written as they come: a header with a palette of
// black (0) and white (1) that loops for ever, then each frame as a rectangle drawn over the
// frames before it, in which `unchangedPixel` (2, transparent) leaves the pixel below as it was,
// shown for its delay in hundredths of a second; then the trailer. Bytes go to the sink as they
// are made; nothing of a frame is kept after it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint8_t unchangedPixel = 2;

// The part of the image a frame covers, in pixels; it must lie inside the image.
struct GifRectangle {
    int left;
    int top;
    int width;
    int height;
};
// Fills `row` (one byte a pixel: 0, 1 or unchangedPixel) with row `y` of the rectangle, counted
// from its top.
using GifRowSource = std::function<void(int y, std::span<std::uint8_t> row)>;

// Codes frames apart from the writer that puts them, each into bytes of its own, so that frames
// can be coded side by side. It keeps its buffers from frame to frame, so that a long run of
// frames allocates nothing; one thread uses it at a time.
class GifFrameCoder {
public:
    GifFrameCoder();
    ~GifFrameCoder();
    GifFrameCoder(const GifFrameCoder&) = delete;
    GifFrameCoder& operator=(const GifFrameCoder&) = delete;

    // Appends the frame to `out`. `delayHundredths` is at most 65,535.
    void code(GifRectangle area, int delayHundredths, const GifRowSource& rows, std::string& out);

private:
    void appendImageData(std::span<const std::uint8_t> pixels, std::string& out);

    std::vector<std::uint8_t> pixels_;
    std::unique_ptr<struct LzwTables> tables_;
};

class GifWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    using RowSource = GifRowSource;
    using Rectangle = GifRectangle;
    // Writes the header at once.
    GifWriter(int width, int height, Sink sink);

    // Codes the frame and writes it. `delayHundredths` is at most 65,535.
    void frame(Rectangle area, int delayHundredths, const RowSource& rows);
    // Writes frames coded by a GifFrameCoder, as they are.
    void put(std::string_view codedFrames) { sink_(codedFrames); }
    void finish();

private:
    Sink sink_;
    GifFrameCoder coder_;
    std::string out_;
};
