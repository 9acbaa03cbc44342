// Box and filled box, dragged from corner to corner with a rubber-band preview in the ink.
#pragma once

void boxTool();
void filledBoxTool();
