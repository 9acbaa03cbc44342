#include "tools/rubber_band.h"

#include "services/image_buffer.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

ScreenPoint cursor() { return {app.cursorX, app.cursorY}; }

bool samePoint(ScreenPoint a, ScreenPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace

ScreenPoint mouseItself(ScreenPoint, ScreenPoint mouse) { return mouse; }

void rubberBandDrag(ShapeOperation shape, FreeEndRule freeEnd, PreviewPace pace)
{
    const ScreenPoint anchor = cursor();
    while (app.buttons != 0) {
        const ScreenPoint end = freeEnd(anchor, cursor());
        // The clean picture is captured before the preview and the crosshair cover it.
        const ScreenRect saved = rectBetween(anchor, end);
        getImage(saved, app.backdropBuffer);
        shape(anchor, end, app.ink);
        drawCrosshair();
        const ScreenPoint previewed = cursor();
        do {
            pollCursor();
        } while (pace == PreviewPace::WaitForMovement && app.buttons != 0 && samePoint(cursor(), previewed));
        // The crosshair's own save-under may hold preview pixels: it goes first, and the clean
        // rectangle put back afterwards overwrites them.
        removeCrosshair();
        putImage(saved.topLeft(), app.backdropBuffer, PutAction::Copy);
    }
    const ScreenPoint end = freeEnd(anchor, cursor());
    shape(anchor, end, app.ink);
}
