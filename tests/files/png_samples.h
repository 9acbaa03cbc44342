// PNG files for the tests, made and read with libpng directly rather than through the program's
// own encoder: sample images of any colour type and bit depth, and the fields and pixels of a
// PNG as a viewer would see them.
#pragma once
#include <png.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PngSample {
    int width;
    int height;
    int colourType;  // PNG_COLOR_TYPE_GRAY, _GRAY_ALPHA, _RGB, _RGB_ALPHA or _PALETTE
    int bitDepth;    // 1, 2, 4, 8 or 16 as the colour type allows
    // The stored channel values of a pixel, in the colour type's order (a palette index alone).
    std::function<std::vector<int>(int x, int y)> channels;
    std::vector<png_color> palette;
    std::optional<std::pair<int, int>> pixelsPerUnit;  // pHYs x, y
    bool interlaced = false;                           // Adam7
};

std::string makePng(const PngSample& sample);

struct ReadPng {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool hasPixelsPerUnit = false;
    unsigned pixelsPerUnitX = 0;
    unsigned pixelsPerUnitY = 0;
    int unitType = -1;
    std::vector<std::vector<int>> grey;  // rows of 8-bit grey values
};

ReadPng readPng(const std::string& bytes);
