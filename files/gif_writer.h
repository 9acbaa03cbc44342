// Animated GIF images of black-and-white frames, written as they come: a header with a palette of
// black (0) and white (1) that loops for ever, then each frame as a rectangle drawn over the
// frames before it, in which `unchangedPixel` (2, transparent) leaves the pixel below as it was,
// shown for its delay in hundredths of a second; then the trailer. Bytes go to the sink as they
// are made; nothing of a frame is kept after it. A rectangle must lie inside the image.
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

class GifWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    // Writes the header at once.
    GifWriter(int width, int height, Sink sink);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Fills `row` (one byte a pixel: 0, 1 or unchangedPixel) with row `y` of the rectangle,
    // counted from its top.
    using RowSource = std::function<void(int y, std::span<std::uint8_t> row)>;
    struct Rectangle {
        int left;
        int top;
        int width;
        int height;
    };
    // `delayHundredths` is at most 65,535.
    void frame(Rectangle area, int delayHundredths, const RowSource& rows);
    void finish();

private:
    void appendImageData(std::span<const std::uint8_t> pixels, std::string& out);

    Sink sink_;
    // Kept from frame to frame, so that a long run of frames allocates nothing.
    std::vector<std::uint8_t> pixels_;
    std::unique_ptr<struct LzwTables> tables_;
    std::string out_;
};
