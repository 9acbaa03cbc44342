// Colour fill with the ink and tile fill with the tile pattern, once at the cursor.
#pragma once

void runColourFill();
void runTileFill();
