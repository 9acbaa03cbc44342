#include "paint/state/crosshair.h"

#include <algorithm>
#include <array>

#include "paint/state/app_state.h"
#include "services/display_memory.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"

namespace {

// True from the capture of a drawCrosshair until the matching removal (or until the whole screen
// is redrawn under it), so that a stale save-under is never put back.
bool shown = false;

constexpr int crosshairHeight = 11;

}  // namespace

void drawCrosshair()
{
    const int x = app.cursorX;
    const int y = app.cursorY;
    const int left = std::max(x - 10, 0);
    const int top = std::max(y - 5, 0);
    const int right = std::min(x + 10, screenWidth - 1);
    const int bottom = std::min(y + 5, screenHeight - 1);
    app.cursorSaveX = static_cast<std::int16_t>(left);
    app.cursorSaveY = static_cast<std::int16_t>(top);
    getImage(left, top, right, bottom, app.cursorBackdrop);
    shown = true;
    drawBox(x - 1, y - 5, x + 1, bottom, 0);
    drawBox(x - 10, y - 1, x + 10, y + 1, 0);
    drawLine(x, y - 4, x, y + 4, 1);
    drawLine(x - 9, y, x + 9, y, 1);
}

void removeCrosshair()
{
    if (!shown) return;
    shown = false;
    putImage(app.cursorSaveX, app.cursorSaveY, app.cursorBackdrop, PutAction::Copy);
}

bool crosshairShown() { return shown; }

DisplayMemory screenWithoutCrosshair()
{
    DisplayMemory& screen = displayMemory();
    if (!shown) return screen;
    // Only the rows under the crosshair change: they are kept and put back.
    const int top = app.cursorSaveY;
    const int bottom = std::min(top + crosshairHeight - 1, screenHeight - 1);
    std::array<std::uint8_t, crosshairHeight * bytesPerRow> rows{};
    for (int y = top; y <= bottom; ++y)
        std::copy_n(screen.data() + rowOffset(y), bytesPerRow, &rows[(y - top) * bytesPerRow]);
    putImage(app.cursorSaveX, app.cursorSaveY, app.cursorBackdrop, PutAction::Copy);
    const DisplayMemory without = screen;
    for (int y = top; y <= bottom; ++y)
        std::copy_n(&rows[(y - top) * bytesPerRow], bytesPerRow, screen.data() + rowOffset(y));
    return without;
}

void forgetCrosshair() { shown = false; }
