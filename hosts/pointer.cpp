#include "hosts/pointer.h"

#include <algorithm>
#include <utility>

void Pointer::moveTo(int x, int y)
{
    x_ = std::clamp(x, 0, screenWidth - 1);
    y_ = std::clamp(y, minY_, maxY_);
}

void Pointer::setVerticalRange(int minY, int maxY)
{
    if (minY > maxY) std::swap(minY, maxY);
    minY_ = std::clamp(minY, 0, screenHeight - 1);
    maxY_ = std::clamp(maxY, 0, screenHeight - 1);
    y_ = std::clamp(y_, minY_, maxY_);
}
