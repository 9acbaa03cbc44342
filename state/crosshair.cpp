#include "state/crosshair.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "base/display_memory.h"
#include "services/image_buffer.h"
#include "state/app_state.h"

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): reset by forgetCrosshair
// True from the capture of a drawCrosshair until the matching removal (or until the whole screen
// is redrawn under it), so that a stale save-under is never put back.
bool shown = false;
// Display memory's write count while the crosshair is shown and nothing else has written: the
// crosshair's own drawing and removal do not count, since the removal restores the screen.
std::uint64_t writesWhileShown = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The crosshair from (x - 10, y - 5): '#' white, '.' black, ' ' the picture as it is.
constexpr int shapeWidth = 21;
constexpr std::array<std::string_view, 11> shape = {
    "         ...         ", "         .#.         ", "         .#.         ", "         .#.         ",
    "..........#..........", ".###################.", "..........#..........", "         .#.         ",
    "         .#.         ", "         .#.         ", "         ...         ",
};

// A row of the shape as 32 pixels, the leftmost in bit 31: those it covers, those it makes white.
struct ShapeRow {
    std::uint32_t covered = 0;
    std::uint32_t white = 0;
};

constexpr std::array<ShapeRow, shape.size()> shapeRows = [] {
    std::array<ShapeRow, shape.size()> rows{};
    for (std::size_t r = 0; r < shape.size(); ++r) {
        for (int c = 0; c < shapeWidth; ++c) {
            const std::uint32_t bit = 0x80000000u >> c;
            if (shape[r][static_cast<std::size_t>(c)] != ' ') rows[r].covered |= bit;
            if (shape[r][static_cast<std::size_t>(c)] == '#') rows[r].white |= bit;
        }
    }
    return rows;
}();

// Draws the shape row by row into the four screen bytes under it, clipped to the screen.
void drawShape(int x, int y)
{
    const int left = x - 10;
    if (left <= -shapeWidth || left > lastColumn) return;
    std::uint8_t* memory = displayMemory().data();
    for (std::size_t r = 0; r < shapeRows.size(); ++r) {
        const int row = y - 5 + static_cast<int>(r);
        if (row < 0 || row > lastRow) continue;
        std::uint32_t covered = shapeRows[r].covered;
        std::uint32_t white = shapeRows[r].white;
        int firstByte = 0;
        if (left < 0) {
            covered <<= -left;
            white <<= -left;
        } else {
            firstByte = left >> 3;
            covered >>= left & 7;
            white >>= left & 7;
        }
        const int pastRight = 8 * firstByte + 32 - screenWidth;
        if (pastRight > 0) covered &= ~std::uint32_t{0} << pastRight;
        std::uint8_t* at = memory + rowOffset(row) + firstByte;
        for (int k = 0; k < 4; ++k) {
            const auto mask = static_cast<std::uint8_t>(covered >> (24 - 8 * k));
            if (mask != 0) at[k] = static_cast<std::uint8_t>((at[k] & ~mask) | (white >> (24 - 8 * k) & mask));
        }
    }
}

void drawAt(int x, int y)
{
    const int left = std::max(x - 10, 0);
    const int top = std::max(y - 5, 0);
    const int right = std::min(x + 10, screenWidth - 1);
    const int bottom = std::min(y + 5, screenHeight - 1);
    app.cursorSaveX = static_cast<std::int16_t>(left);
    app.cursorSaveY = static_cast<std::int16_t>(top);
    getImage({left, top, right, bottom}, app.cursorBackdrop);
    drawShape(x, y);
}

}  // namespace

void drawCrosshair()
{
    if (shown) {
        // Over a crosshair still shown, which then stays in the picture: a change.
        drawAt(app.cursorX, app.cursorY);
    } else {
        const std::uint64_t writes = displayWriteCount();
        drawAt(app.cursorX, app.cursorY);
        takeBackDisplayWrites(writes);
    }
    shown = true;
    writesWhileShown = displayWriteCount();
}

void removeCrosshair()
{
    if (!shown) return;
    shown = false;
    if (displayWriteCount() != writesWhileShown) {
        putImage({app.cursorSaveX, app.cursorSaveY}, app.cursorBackdrop, PutAction::Copy);
        return;
    }
    putImage({app.cursorSaveX, app.cursorSaveY}, app.cursorBackdrop, PutAction::Copy);
    takeBackDisplayWrites(writesWhileShown);
}

bool crosshairShown() { return shown; }

void lookWithoutCrosshair(const std::function<void(const DisplayMemory&)>& look)
{
    if (!shown) {
        look(displayMemoryForReading());
        return;
    }
    DisplayMemory& screen = displayMemory();
    // Only the rows under the crosshair change: they are kept and put back, and so are no write.
    const std::uint64_t writes = displayWriteCount();
    constexpr int crosshairHeight = static_cast<int>(shape.size());
    const int top = app.cursorSaveY;
    const int bottom = std::min(top + crosshairHeight - 1, screenHeight - 1);
    std::array<std::uint8_t, crosshairHeight * bytesPerRow> rows{};
    for (int y = top; y <= bottom; ++y)
        std::copy_n(screen.data() + rowOffset(y), bytesPerRow, &rows[(y - top) * bytesPerRow]);
    // The rows go back also when the look throws; only then are the writes left counted.
    struct PutBack {
        const std::array<std::uint8_t, crosshairHeight * bytesPerRow>& rows;
        DisplayMemory& screen;
        int top;
        int bottom;
        ~PutBack()
        {
            for (int y = top; y <= bottom; ++y)
                std::copy_n(&rows[(y - top) * bytesPerRow], bytesPerRow, screen.data() + rowOffset(y));
        }
    };
    {
        const PutBack putBack{rows, screen, top, bottom};
        putImage({app.cursorSaveX, app.cursorSaveY}, app.cursorBackdrop, PutAction::Copy);
        look(screen);
    }
    takeBackDisplayWrites(writes);
}

DisplayMemory screenWithoutCrosshair()
{
    DisplayMemory without{};
    lookWithoutCrosshair([&without](const DisplayMemory& screen) { without = screen; });
    return without;
}

void forgetCrosshair()
{
    // Whatever of the crosshair is still on the screen is now part of the picture.
    if (shown) displayMemory();
    shown = false;
    writesWhileShown = 0;
}
