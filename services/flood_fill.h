// Scan-line flood fill by colour and by an 8-pixel-wide pattern tied to the screen. Pending spans
// wait in a bounded first-in first-out store: when it is full the fill raises error 7 and what
// was painted stays. A pattern of 0 or more than 64 bytes raises error 5.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/screen_geometry.h"

void fillByColour(ScreenPoint seed, int colour);
void fillByTile(ScreenPoint seed, std::span<const std::uint8_t> pattern);

inline constexpr std::size_t defaultFillSpanCapacity = 16384;
void setFillSpanCapacity(std::size_t spans);  // tests lower it to provoke error 7
void resetFloodFill();  // the capacity back to its default, the storage of pending spans given back
