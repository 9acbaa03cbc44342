// Decoded images reduced to the screen, whoever decoded them (libpng natively, the browser's own
// decoders on the web): each row, as it comes, is fitted into the screen with the image's shape
// kept and centred on black; then grey becomes black and white by a threshold or a dither.
// Nothing here fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/display_memory.h"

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

// Where an image's rows go as they are decoded, top to bottom.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void takeRow(int y, const std::uint8_t* samples) = 0;
};

// The image's luminance (0.2126 R + 0.7152 G + 0.0722 B of the stored values, composited over
// black) over the whole screen, fitted with its shape kept and centred on black, built one
// decoded row at a time: each row is averaged across into the fitted width and added, with its
// weight, to the fitted rows it lies under. Nothing is kept of a row once it is added. The image
// is at least 1 x 1.
class FittedScreen final : public RowSink {
public:
    explicit FittedScreen(const ImageLayout& image);
    void takeRow(int y, const std::uint8_t* samples) override;
    // Levels 0 .. 1, screenWidth a row, screenHeight rows.
    std::vector<float> screen() const;

    // A source cell under a fitted cell and how much of the fitted cell it covers.
    struct Tap {
        int source;
        float weight;
    };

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

// The screen's levels in black and white; the unseen tails of display memory are zero.
DisplayMemory reduced(std::vector<float> levels, Reduction reduction);
