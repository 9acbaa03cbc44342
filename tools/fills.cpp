#include "tools/fills.h"

#include "services/flood_fill.h"
#include "state/app_state.h"

void runColourFill() { fillByColour(app.cursorX, app.cursorY, app.ink); }

void runTileFill() { fillByTile(app.cursorX, app.cursorY, app.tilePattern); }
