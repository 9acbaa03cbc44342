// The program's own pointer: a white crosshair with a black outline, 21 x 11 pixels, drawn over
// a save-under in cursorBackdrop so that removing it restores the picture exactly. Removing a
// crosshair that is not shown does nothing.
#pragma once
#include <functional>

#include "base/display_memory.h"

void drawCrosshair();
void removeCrosshair();
bool crosshairShown();  // drawn and not yet removed
// The screen as it would be with the crosshair removed; the screen itself is left as it is.
DisplayMemory screenWithoutCrosshair();
// Shows `look` that screen without copying it: the crosshair is taken off for the call and put
// back after it, also when it throws.
void lookWithoutCrosshair(const std::function<void(const DisplayMemory&)>& look);
// The whole screen was redrawn (a wipe, the recovery screen): the crosshair is gone with it and
// its save-under is stale.
void forgetCrosshair();
