#include "paint/state/crosshair.h"

#include <algorithm>

#include "paint/state/app_state.h"
#include "services/display_memory.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"

namespace {

// True from the capture of a drawCrosshair until the matching removal (or until the whole screen
// is redrawn under it), so that a stale save-under is never put back.
bool shown = false;
// Display memory's write count while the crosshair is shown and nothing else has written: the
// crosshair's own drawing and removal do not count, since the removal restores the screen.
std::uint64_t writesWhileShown = 0;

void drawAt(int x, int y)
{
    const int left = std::max(x - 10, 0);
    const int top = std::max(y - 5, 0);
    const int right = std::min(x + 10, screenWidth - 1);
    const int bottom = std::min(y + 5, screenHeight - 1);
    app.cursorSaveX = static_cast<std::int16_t>(left);
    app.cursorSaveY = static_cast<std::int16_t>(top);
    getImage(left, top, right, bottom, app.cursorBackdrop);
    drawBox(x - 1, y - 5, x + 1, bottom, 0);
    drawBox(x - 10, y - 1, x + 10, y + 1, 0);
    drawLine(x, y - 4, x, y + 4, 1);
    drawLine(x - 9, y, x + 9, y, 1);
}

}  // namespace

void drawCrosshair()
{
    if (shown) {
        // Over a crosshair still shown, which then stays in the picture: a change.
        drawAt(app.cursorX, app.cursorY);
    } else {
        const UncountedDisplayWrites uncounted;
        drawAt(app.cursorX, app.cursorY);
    }
    shown = true;
    writesWhileShown = displayWriteCount();
}

void removeCrosshair()
{
    if (!shown) return;
    shown = false;
    if (displayWriteCount() != writesWhileShown) {
        putImage(app.cursorSaveX, app.cursorSaveY, app.cursorBackdrop, PutAction::Copy);
        return;
    }
    const UncountedDisplayWrites uncounted;
    putImage(app.cursorSaveX, app.cursorSaveY, app.cursorBackdrop, PutAction::Copy);
}

bool crosshairShown() { return shown; }

void forgetCrosshair()
{
    // Whatever of the crosshair is still on the screen is now part of the picture.
    if (shown) displayMemory();
    shown = false;
}
