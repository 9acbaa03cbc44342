// Points and rectangles of screen pixels: x 0 .. 639 left to right, y 0 .. 199 top to bottom.
// Values off the screen are legal; the operations that take them clip. A rectangle includes its
// edges, so a one-pixel rectangle has left == right and top == bottom.
#pragma once
#include <cstdint>

struct ScreenPoint {
    std::int16_t x;
    std::int16_t y;
};

struct ScreenRect {
    int left;
    int top;
    int right;
    int bottom;

    constexpr int width() const { return right - left + 1; }
    constexpr int height() const { return bottom - top + 1; }
};
