// Points and rectangles of screen pixels: x 0 .. 639 left to right, y 0 .. 199 top to bottom, as
// int: values off the screen are legal and the operations that take them clip, and sums such as
// a centre plus a radius of 32,767 must not wrap. A rectangle includes its edges, so a one-pixel
// rectangle has left == right and top == bottom; the services read one whose edges come in the
// other order (left > right or top > bottom) as the rectangle between the same corners.
#pragma once
#include <algorithm>

struct ScreenPoint {
    int x;
    int y;
};

struct ScreenRect {
    int left;
    int top;
    int right;
    int bottom;

    constexpr int width() const { return right - left + 1; }
    constexpr int height() const { return bottom - top + 1; }
    constexpr ScreenPoint topLeft() const { return {left, top}; }
};

// The rectangle with opposite corners a and b, its edges in order.
constexpr ScreenRect rectBetween(ScreenPoint a, ScreenPoint b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
