// PNG images of the screen, in and out. Export writes 1-bit greyscale (white = 1), either the
// 640 x 200 screen pixels with a pHYs chunk of 12 : 5 pixels per unit (each pixel 2.4 times
// taller than wide) or a 640 x 480 square-pixel view. Import reads any PNG libpng reads and
// reduces it to the screen; a file that is not a readable PNG throws PngError with one line.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/display_memory.h"
#include "base/screen_geometry.h"
#include "files/image_reduction.h"

struct PngError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class PngLayout {
    ScreenPixels,  // 640 x 200, pHYs 12 : 5
    SquarePixels,  // 640 x 480, each screen row repeated 2 or 3 times (the nearest row)
};

inline constexpr int viewHeight = 480;

// The square-pixel view of a rectangle of screen pixels is its height x 2.4 rows, rounded.
inline constexpr ScreenRect wholeScreen{0, 0, screenWidth - 1, screenHeight - 1};

std::string encodePng(const DisplayMemory& memory, PngLayout layout, ScreenRect region = wholeScreen);

// The row of a region (counted from its top) that row `viewRow` of its square-pixel view shows:
// the screen row whose band of 2.4 view rows holds the centre of this view row.
constexpr int screenRowOfViewRow(int viewRow) { return (viewRow * 2 + 1) * pixelsPerUnitY / (2 * pixelsPerUnitX); }

bool startsLikePng(std::string_view bytes);

// The image scaled to fit the screen with its shape kept (a pHYs chunk gives the shape of its
// pixels; without one they are square), centred, and reduced to black and white. Luminance is
// 0.2126 R + 0.7152 G + 0.0722 B of the stored values, after compositing over black; gamma
// chunks are not applied. The unseen tails of display memory are zero.
// Decoding goes once through the image, row by row (an interlaced one pass by pass): memory stays
// within a few megabytes whatever size the image declares. Each thread keeps its buffers for the
// next image.
DisplayMemory decodePng(std::string_view bytes, Reduction reduction);
// The same, reading a regular file through `descriptor` (from where it stands: a file just opened
// from its start) in large pieces as the rows are needed.
DisplayMemory decodePngFile(int descriptor, Reduction reduction);
