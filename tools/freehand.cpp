#include "tools/freehand.h"

#include "services/raster_screen.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

using StrokeStep = void (*)(ScreenPoint previous, ScreenPoint current);

// One poll per pass with no waiting, painting after every poll, the release poll included.
void stroke(StrokeStep paint)
{
    while (app.buttons != 0) {
        drawCrosshair();
        const ScreenPoint previous{app.cursorX, app.cursorY};
        pollCursor();
        removeCrosshair();
        paint(previous, {app.cursorX, app.cursorY});
    }
}

void stampSquare(ScreenPoint, ScreenPoint at)
{
    fillBox(at.x - app.size, at.y - app.size, at.x + app.size, at.y + app.size, app.ink);
}

void joinPolls(ScreenPoint previous, ScreenPoint current)
{
    drawLine(previous.x, previous.y, current.x, current.y, app.ink);
}

}  // namespace

void freeHandTool() { stroke(stampSquare); }

void hairLineTool() { stroke(joinPolls); }
