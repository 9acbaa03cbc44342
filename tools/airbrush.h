// The airbrush (flow dots per poll within +-3 x size across, +-2 x size up and down) and the
// panel that sets size and flow from the mouse position.
#pragma once

void airbrushTool();
void sizeFlowPanel();
