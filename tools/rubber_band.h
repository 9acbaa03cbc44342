// The rubber-band drag of the box and line tools: a preview from the anchor (the press position)
// to a free end that follows the mouse, drawn over a save-under in backdropBuffer that is put back
// with Copy before the next preview. Pixel coordinates; failures are those of the services used.
#pragma once
#include "services/raster_screen.h"

// Draws a shape from the anchor to the free end in a colour.
using ShapeOperation = void (*)(ScreenPoint anchor, ScreenPoint end, int colour);
// The free end of the shape for the anchor and the mouse position.
using FreeEndRule = ScreenPoint (*)(ScreenPoint anchor, ScreenPoint mouse);

enum class PreviewPace {
    WaitForMovement,  // the preview stays while the mouse rests
    EveryPoll,        // the preview is put back and drawn again after every poll
};

ScreenPoint mouseItself(ScreenPoint anchor, ScreenPoint mouse);

// Runs one drag from the current cursor until a poll finds no button down, then draws the final
// shape at the release position. Returns with the crosshair removed.
void rubberBandDrag(ShapeOperation shape, FreeEndRule freeEnd, PreviewPace pace);
