#include "tools/rubber_band.h"

#include <algorithm>

#include "services/image_buffer.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

ScreenPoint cursor() { return {app.cursorX, app.cursorY}; }

bool samePoint(ScreenPoint a, ScreenPoint b) { return a.x == b.x && a.y == b.y; }

ScreenPoint topLeftOf(ScreenPoint a, ScreenPoint b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }

}  // namespace

ScreenPoint mouseItself(ScreenPoint, ScreenPoint mouse) { return mouse; }

void rubberBandDrag(ShapeOperation shape, FreeEndRule freeEnd, PreviewPace pace)
{
    const ScreenPoint anchor = cursor();
    while (app.buttons != 0) {
        const ScreenPoint end = freeEnd(anchor, cursor());
        // The clean picture is captured before the preview and the crosshair cover it.
        getImage(anchor.x, anchor.y, end.x, end.y, app.backdropBuffer);
        shape(anchor.x, anchor.y, end.x, end.y, app.ink);
        drawCrosshair();
        // Taken from the previewed position, so it is the captured rectangle's top-left corner
        // whichever way the drag goes.
        const ScreenPoint savedCorner = topLeftOf(anchor, end);
        const ScreenPoint previewed = cursor();
        do {
            pollCursor();
        } while (pace == PreviewPace::WaitForMovement && app.buttons != 0 && samePoint(cursor(), previewed));
        // The crosshair's own save-under may hold preview pixels: it goes first, and the clean
        // rectangle put back afterwards overwrites them.
        removeCrosshair();
        putImage(savedCorner.x, savedCorner.y, app.backdropBuffer, PutAction::Copy);
    }
    const ScreenPoint end = freeEnd(anchor, cursor());
    shape(anchor.x, anchor.y, end.x, end.y, app.ink);
}
