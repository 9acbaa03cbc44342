// Straight lines: free, horizontal along the press row, vertical along the press column.
#pragma once

void lineTool();
void horizontalLineTool();
void verticalLineTool();
