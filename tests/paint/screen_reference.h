// Expected screens built pixel by pixel, independently of the program's drawing: text from the
// glyph table, the crosshair on a black ground, and tone logs of single cues.
#pragma once
#include <string>
#include <string_view>

#include "services/display_memory.h"

// Writes `text` into whole 8 x 8 cells from text row `row`, column `column` (both from 1).
void printExpected(DisplayMemory& memory, int row, int column, std::string_view text);

// The screen right after start-up: black, with the crosshair at (x, y) shown as white lines only.
DisplayMemory screenWithCrosshair(int x, int y);

// The tone log lines ("tone HZ TICKS" / "rest TICKS") that one tone string queues.
std::string toneLogOf(std::string_view toneString);

inline constexpr std::string_view wipeCue = "MB T255 L64 O3 BAGFEDC";
inline constexpr std::string_view undoCue = "MB T255 L64 O1cdefg o2cdefg o3cdefg o4cdefg o5cdefg";
inline constexpr std::string_view quitCue =
    "MB T255 L64 O5 BAGFEDC O4 BAGFEDC O3 BAGFEDC O2 BAGFEDC O1 BAGFEDC O0 BAGFEDC ";
inline constexpr std::string_view errorCue = "MB T40 L64 O0 BAGFEDC";
