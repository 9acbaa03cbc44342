#include "host/window/frame_painter.h"

#include <algorithm>
#include <cstring>

FramePainter::FramePainter(std::uint32_t black, std::uint32_t white)
{
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit) bytePixels_[byte][bit] = (byte & (0x80 >> bit)) ? white : black;
}

void FramePainter::fitColumns(int width)
{
    if (static_cast<int>(columnOf_.size()) == width) return;
    columnOf_.resize(width);
    outputRow_.resize(width);
    for (int x = 0; x < width; ++x) columnOf_[x] = static_cast<int>(static_cast<long long>(x) * screenWidth / width);
}

void FramePainter::paint(const DisplayMemory& memory, const ScreenLayout& layout, std::uint32_t* pixels, int pitch)
{
    if (layout.width <= 0 || layout.height <= 0) return;
    fitColumns(layout.width);
    int widenedRow = -1;
    for (int y = 0; y < layout.height; ++y) {
        const int row = static_cast<int>(static_cast<long long>(y) * screenHeight / layout.height);
        if (row != widenedRow) {
            const std::uint8_t* bytes = memory.data() + rowOffset(row);
            for (int i = 0; i < bytesPerRow; ++i) std::memcpy(&screenRow_[8 * i], bytePixels_[bytes[i]].data(), 32);
            for (int x = 0; x < layout.width; ++x) outputRow_[x] = screenRow_[columnOf_[x]];
            widenedRow = row;
        }
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(layout.top + y) * pitch + layout.left;
        std::memcpy(out, outputRow_.data(), outputRow_.size() * sizeof(std::uint32_t));
    }
}
