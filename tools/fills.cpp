#include "tools/fills.h"

#include "state/app_state.h"
#include "services/flood_fill.h"

void runColourFill() { fillByColour({app.cursorX, app.cursorY}, app.ink); }

void runTileFill() { fillByTile({app.cursorX, app.cursorY}, app.tilePattern); }
