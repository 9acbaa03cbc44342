// Decoded images reduced to the screen, whoever decoded them (libpng natively, the browser's own
// decoders on the web): fitted with their shape kept, centred on black, and turned black and white
// by a threshold or a dither. Nothing here fails; an empty image gives a black screen.
#pragma once
#include <cstdint>
#include <vector>

#include "services/display_memory.h"

// How grey becomes black and white: a threshold at half luminance, an 8 x 8 ordered dither, or
// Floyd-Steinberg error diffusion.
enum class Reduction { Threshold, Ordered, Diffusion };

inline constexpr int pixelsPerUnitX = 12;
inline constexpr int pixelsPerUnitY = 5;

// A decoded image: 8- or 16-bit samples (16-bit ones big-endian, as stored) of grey, grey and
// alpha, RGB or RGBA, and the height of a pixel over its width.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleBytes = 1;
    double pixelAspect = 1.0;
    std::vector<std::uint8_t> samples;  // row after row, no padding
};

// The image scaled to fit the screen with its shape kept, centred, and reduced to black and
// white. Luminance is 0.2126 R + 0.7152 G + 0.0722 B of the stored values, after compositing over
// black. The unseen tails of display memory are zero.
DisplayMemory reducedToScreen(const DecodedImage& image, Reduction reduction);
