// Where the 640 x 200 screen lies in a window's output, in output pixels: the largest 4:3
// rectangle that fits, centred (each screen pixel 2.4 times taller than wide), black around it.
// Maps output pixels to screen pixels and back; positions outside give columns or rows off the
// screen, which the pointer clamps.
#pragma once
#include "base/screen_geometry.h"

struct ScreenLayout {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

ScreenLayout fitScreen(int outputWidth, int outputHeight);

struct OutputSize {
    int width = 0;
    int height = 0;
};
// A window's first size on a display: the largest whole multiple of 640 x 480 that fits in two
// thirds of the display and within its usable area (the part panels leave free); on a display too
// small for 640 x 480 there, the largest 4:3 size in nine tenths of the usable area, at least
// 320 x 240.
OutputSize firstWindowSize(OutputSize display, OutputSize usable);

// The screen column or row that shows at an output position (rounded down).
int screenColumnAt(const ScreenLayout& layout, int outputX);
int screenRowAt(const ScreenLayout& layout, int outputY);

// The output pixels that show the area, as a rectangle in the layout's units.
ScreenLayout outputAreaOf(const ScreenLayout& layout, const ScreenRect& area);

// The output position at the middle of a screen column or row (the first pixel after it when it
// is narrower than an output pixel).
int outputXOf(const ScreenLayout& layout, int column);
int outputYOf(const ScreenLayout& layout, int row);
