// Decoded images reduced to the screen, whoever decoded them (libpng natively, the browser's own
// decoders on the web): each row, or each pass's share of a row, as it comes, is added into the
// area sums of the screen cells it lies under, with the image's shape kept and centred on black;
// then grey becomes black and white by a threshold or a dither. Nothing here fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/display_memory.h"

// How grey becomes black and white: a threshold at half luminance, an 8 x 8 ordered dither, or
// Floyd-Steinberg error diffusion.
enum class Reduction { Threshold, Ordered, Diffusion };

inline constexpr int pixelsPerUnitX = 12;
inline constexpr int pixelsPerUnitY = 5;

// What a reader knows of an image after its header: its size, the layout of the rows it hands out
// (8- or 16-bit samples, 16-bit ones big-endian as stored, of grey, grey and alpha, RGB or RGBA),
// whether it is interlaced, and the height of a pixel over its width.
struct ImageLayout {
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleBytes = 1;
    bool interlaced = false;
    double pixelAspect = 1.0;
    std::size_t rowBytes = 0;
};

// The image's luminance (0.2126 R + 0.7152 G + 0.0722 B of the stored values, composited over
// black) over the whole screen, fitted with its shape kept and centred on black. Each fitted cell
// is the average over the area of the image it covers, summed in whole numbers as the pixels
// arrive, so that neither the order of the rows nor that of the pixels within them can change a
// cell by as much as a rounding: an interlaced image comes out as the same image without
// interlacing. Nothing is kept of a row once it is added. The image is at least 1 x 1 pixels and
// at most 2^32 of them. One object serves image after image, keeping its buffers.
class FittedScreen {
public:
    FittedScreen() = default;
    explicit FittedScreen(const ImageLayout& image) { start(image); }
    // Forgets the last image and begins this one (all black).
    void start(const ImageLayout& image);
    // A whole decoded row of the image.
    void takeRow(int y, const std::uint8_t* samples) { takePixels(y, 0, 1, samples); }
    // The pixels of row y at columns firstColumn, firstColumn + columnStep, ... to the right edge,
    // packed one after another as in a row (an interlacing pass hands out rows like that).
    void takePixels(int y, int firstColumn, int columnStep, const std::uint8_t* samples);
    // Levels 0 .. 1, screenWidth a row, screenHeight rows, in a buffer the next image reuses.
    std::span<float> screen();

private:
    // Where a fitted column's source columns begin and where their overlaps are kept.
    struct Column {
        int firstSource;
        int lastSource;
        std::size_t firstWeight;
    };

    ImageLayout image_;
    int width_ = 0;
    int height_ = 0;
    int left_ = 0;
    int top_ = 0;
    double full_ = 1.0;  // the level of a white opaque pixel
    bool oneToOne_ = false;
    double whole_ = 1.0;  // a white cell's sum
    std::vector<Column> columns_;
    std::vector<std::uint32_t> weights_;
    std::vector<std::uint32_t> levels_;
    std::vector<std::uint64_t> narrowed_;
    std::vector<std::uint64_t> sums_;
    std::vector<float> screen_;
};

// The screen's levels in black and white (the levels are used up); the unseen tails of display
// memory are zero.
DisplayMemory reduced(std::span<float> levels, Reduction reduction);
