// Circle and filled circle: centre at the press, radius from the drag to the right, white guide.
#pragma once

void circleTool();
void filledCircleTool();
