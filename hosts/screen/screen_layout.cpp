#include "hosts/screen/screen_layout.h"

#include <algorithm>

#include "base/display_memory.h"

namespace {

int floorDivide(long long numerator, long long denominator)
{
    const long long quotient = numerator / denominator;
    return static_cast<int>(quotient - ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))));
}

int cellAt(int start, int length, int cells, int position)
{
    if (length <= 0) return 0;
    return floorDivide(static_cast<long long>(position - start) * cells, length);
}

int ceilDivide(long long numerator, long long denominator) { return -floorDivide(-numerator, denominator); }

// The output pixels that show a cell are those from ceil(cell * length / cells) up to, not
// including, the first of the next cell; a cell narrower than a pixel may have none.
int middleOf(int start, int length, int cells, int cell)
{
    const int first = ceilDivide(static_cast<long long>(cell) * length, cells);
    const int next = ceilDivide(static_cast<long long>(cell + 1) * length, cells);
    return start + first + std::max(0, next - first - 1) / 2;
}

}  // namespace

ScreenLayout fitScreen(int outputWidth, int outputHeight)
{
    ScreenLayout layout;
    if (outputWidth <= 0 || outputHeight <= 0) return layout;
    if (static_cast<long long>(outputWidth) * 3 > static_cast<long long>(outputHeight) * 4) {
        layout.height = outputHeight;
        layout.width = (outputHeight * 4 + 1) / 3;
    } else {
        layout.width = outputWidth;
        layout.height = (outputWidth * 3 + 2) / 4;
    }
    layout.left = (outputWidth - layout.width) / 2;
    layout.top = (outputHeight - layout.height) / 2;
    return layout;
}

OutputSize firstWindowSize(OutputSize display, OutputSize usable)
{
    constexpr int unitWidth = 640, unitHeight = 480;
    const int multiple = std::min({display.width * 2 / 3 / unitWidth, display.height * 2 / 3 / unitHeight,
                                   usable.width / unitWidth, usable.height / unitHeight});
    if (multiple >= 1) return {multiple * unitWidth, multiple * unitHeight};
    const int height = std::max(std::min(usable.height * 9 / 10, usable.width * 9 / 10 * 3 / 4), 240);
    return {height * 4 / 3, height};
}

ScreenLayout outputAreaOf(const ScreenLayout& layout, const ScreenRect& area)
{
    auto firstPixel = [](int length, int cells, int cell) {
        return ceilDivide(static_cast<long long>(cell) * length, cells);
    };
    ScreenLayout output;
    output.left = layout.left + firstPixel(layout.width, screenWidth, area.left);
    output.width = layout.left + firstPixel(layout.width, screenWidth, area.right + 1) - output.left;
    output.top = layout.top + firstPixel(layout.height, screenHeight, area.top);
    output.height = layout.top + firstPixel(layout.height, screenHeight, area.bottom + 1) - output.top;
    return output;
}

int screenColumnAt(const ScreenLayout& layout, int outputX)
{
    return cellAt(layout.left, layout.width, screenWidth, outputX);
}
int screenRowAt(const ScreenLayout& layout, int outputY)
{
    return cellAt(layout.top, layout.height, screenHeight, outputY);
}
int outputXOf(const ScreenLayout& layout, int column)
{
    return middleOf(layout.left, layout.width, screenWidth, column);
}
int outputYOf(const ScreenLayout& layout, int row) { return middleOf(layout.top, layout.height, screenHeight, row); }
