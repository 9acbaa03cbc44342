#include "tests/paint/screen_reference.h"

#include "services/text_layer.h"
#include "tests/support/picture.h"

void printExpected(DisplayMemory& memory, int row, int column, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph& shape = glyph(static_cast<unsigned char>(text[i]));
        const int left = 8 * (column - 1 + static_cast<int>(i));
        for (int k = 0; k < 8; ++k) {
            for (int bit = 0; bit < 8; ++bit) setPixelOf(memory, left + bit, 8 * (row - 1) + k, (shape[k] >> (7 - bit)) & 1);
        }
    }
}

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
