// The screen right after start-up, built pixel by pixel: the crosshair on a black ground.
#pragma once
#include "base/display_memory.h"

// The screen right after start-up: black, with the crosshair at (x, y) shown as white lines only.
DisplayMemory screenWithCrosshair(int x, int y);
