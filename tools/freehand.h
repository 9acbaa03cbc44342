// Free-hand brush (a square of 2 x size + 1 per poll) and the joined one-pixel hair-line trail.
#pragma once

void freeHandTool();
void hairLineTool();
