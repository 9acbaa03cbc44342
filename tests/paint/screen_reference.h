// Expected screens built pixel by pixel, independently of the program's drawing: text from the
// glyph table and the crosshair on a black ground.
#pragma once
#include <string_view>

#include "services/display_memory.h"

// Writes `text` into whole 8 x 8 cells from text row `row`, column `column` (both from 1).
void printExpected(DisplayMemory& memory, int row, int column, std::string_view text);

// The screen right after start-up: black, with the crosshair at (x, y) shown as white lines only.
DisplayMemory screenWithCrosshair(int x, int y);
