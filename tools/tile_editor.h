// The tile editor: an enlarged 8 x 8 grid toggled by left clicks, a preview box, right to leave.
#pragma once

void runTileEditor();
