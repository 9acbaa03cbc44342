// Animated GIF files read back for tests, by giflib's decoder and by Pillow's (the system's
// python3 with PIL), each frame composited over the ones before as a browser shows it: one byte a
// pixel, 0 black and 1 white. Also the square-pixel view of display memory, computed here pixel by
// pixel from the shape of the screen's pixels, to compare frames with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/display_memory.h"

struct GifFrame {
    std::vector<std::uint8_t> pixels;
    int delayHundredths = 0;
};

struct DecodedGif {
    int width = 0;
    int height = 0;
    bool loops = false;
    std::vector<GifFrame> frames;
};

// Throws std::runtime_error with giflib's reason when the file does not decode.
DecodedGif decodeGifWithGiflib(const std::string& path);
// The frames and delays Pillow finds; throws std::runtime_error with Python's output on failure.
DecodedGif decodeGifWithPillow(const std::string& path);

// The 640 x 480 view (times `scale` each way): view row r shows the screen row whose band of
// 200 / 480 of the height holds the centre of r.
std::vector<std::uint8_t> squarePixelView(const DisplayMemory& memory, int scale = 1);

// Whether two images of width `width` are equal; otherwise the first differing pixel.
std::string firstDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                            int width);

// The frame shown `hundredths` after the start.
const GifFrame& frameAtTime(const DecodedGif& gif, long hundredths);
