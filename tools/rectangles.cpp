#include "tools/rectangles.h"

#include "services/raster_screen.h"
#include "tools/rubber_band.h"

void boxTool() { rubberBandDrag(drawBox, mouseItself, PreviewPace::WaitForMovement); }

void filledBoxTool() { rubberBandDrag(fillBox, mouseItself, PreviewPace::WaitForMovement); }
