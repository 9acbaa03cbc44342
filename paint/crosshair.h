// The program's own pointer: a white crosshair with a black outline, 21 x 11 pixels, drawn over
// a save-under in cursorBackdrop so that removing it restores the picture exactly.
#pragma once

void drawCrosshair();
void removeCrosshair();
bool crosshairShown();  // drawn and not yet removed
