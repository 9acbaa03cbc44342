#include "tests/support/screen_reference.h"

#include "tests/support/picture.h"

DisplayMemory screenWithCrosshair(int x, int y)
{
    DisplayMemory memory{};
    for (int dy = -4; dy <= 4; ++dy) {
        if (y + dy >= 0 && y + dy < screenHeight) setPixelOf(memory, x, y + dy, 1);
    }
    for (int dx = -9; dx <= 9; ++dx) {
        if (x + dx >= 0 && x + dx < screenWidth) setPixelOf(memory, x + dx, y, 1);
    }
    return memory;
}
