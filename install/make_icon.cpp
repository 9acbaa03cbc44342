// Build step: draws the desktop icon on the program's screen with its own primitives and writes
// it as a square-pixel PNG of 192 x 192 (192 x 80 screen pixels). Usage: zel_make_icon OUT.png;
// exits with status 1 and one line when the file cannot be written.
#include <cmath>
#include <fstream>
#include <iostream>

#include "base/display_memory.h"
#include "files/png_image.h"
#include "services/raster_screen.h"
#include "services/rounding.h"

namespace {

constexpr ScreenRect iconArea{0, 0, 191, 79};

// A black sheet in a white frame with a crosshair, a box, a ringed disc and a brush stroke.
void drawIcon()
{
    const int right = iconArea.right;
    const int bottom = iconArea.bottom;
    fillBox(0, 0, right, bottom, 0);
    drawBox(0, 0, right, bottom, 1);
    drawBox(2, 1, right - 2, bottom - 1, 1);
    fillBox(18, 10, 88, 38, 1);
    fillBox(24, 13, 82, 35, 0);
    drawCircle(128, 50, 36.0f, 1);
    // The disc inside, row by row: a screen pixel is 2.4 times taller than wide.
    constexpr float discRadius = 26.0f;
    const int discRows = static_cast<int>(discRadius / 2.4f);
    for (int dy = -discRows; dy <= discRows; ++dy) {
        const float across = dy * 2.4f / discRadius;
        const int half = roundHalfEven(discRadius * std::sqrt(1.0f - across * across));
        fillBox(128 - half, 50 + dy, 128 + half, 50 + dy, 1);
    }
    for (int step = 0; step < 6; ++step) drawLine(20 + step, 68, 100 + step, 46, 1);
    drawLine(160, 12, 160, 32, 1);
    drawLine(150, 22, 170, 22, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: zel_make_icon OUT.png\n";
        return 1;
    }
    drawIcon();
    const std::string png = encodePng(displayMemory(), PngLayout::SquarePixels, iconArea);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
        std::cerr << "zel_make_icon: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
