#include "tools/rectangles.h"

#include "services/raster_screen.h"
#include "tools/rubber_band.h"

namespace {

void boxBetween(ScreenPoint anchor, ScreenPoint end, int colour) { drawBox(rectBetween(anchor, end), colour); }

void filledBoxBetween(ScreenPoint anchor, ScreenPoint end, int colour) { fillBox(rectBetween(anchor, end), colour); }

}  // namespace

void boxTool() { rubberBandDrag(boxBetween, mouseItself, PreviewPace::WaitForMovement); }

void filledBoxTool() { rubberBandDrag(filledBoxBetween, mouseItself, PreviewPace::WaitForMovement); }
