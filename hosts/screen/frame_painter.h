// Paints display memory into 32-bit output pixels inside a ScreenLayout: each screen row is
// widened once (nearest pixel, so rows and columns stay crisp) and copied to every output row that
// shows it. Where the output width is a multiple of 320, every screen byte covers the same number
// of output pixels, and a 256-entry table of those pixels widens a row a byte at a time; other
// widths go through a column map, a pixel at a time. Frames too large to stay in the caches are
// copied with streaming stores on processors that have them (x86-64), plain copies elsewhere.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/display_memory.h"
#include "hosts/screen/screen_layout.h"

class FramePainter {
public:
    FramePainter(std::uint32_t black, std::uint32_t white);

    // `pixels` is the whole output, `pitch` pixels a row; only the output rows that show screen
    // rows firstRow .. lastRow are written, within the layout's rectangle.
    void paint(const DisplayMemory& memory, const ScreenLayout& layout, std::uint32_t* pixels, int pitch,
               int firstRow = 0, int lastRow = screenHeight - 1);

private:
    void widenRow(const DisplayMemory& memory, int row, std::uint32_t* out);
    void fitColumns(int width);

    std::array<std::array<std::uint32_t, 8>, 256> bytePixels_{};
    int byteWidth_ = 0;                      // output pixels of one screen byte, 0 for the column map
    std::vector<std::uint32_t> byteBlocks_;  // byteWidth_ output pixels for each byte value
    std::vector<std::uint32_t> screenRow_ = std::vector<std::uint32_t>(screenWidth);
    std::vector<int> columnOf_;  // for each output column, the screen column it shows
};

// The smallest area, in whole bytes of eight columns, that holds every visible pixel in which the
// two screens differ.
std::optional<ScreenRect> changedArea(const DisplayMemory& now, const DisplayMemory& before);
