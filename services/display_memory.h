// The 640 x 200 one-bit screen's storage: 16,384 bytes in two banks of 8,192. Even rows lie in
// the first bank, odd rows in the second, 80 bytes a row, the leftmost pixel in bit 7, a set bit
// white. The last 192 bytes of each bank are never shown and never drawn on; pictures are saved
// and loaded as this array, tails included.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int screenWidth = 640;
inline constexpr int screenHeight = 200;
inline constexpr int lastColumn = screenWidth - 1;
inline constexpr int lastRow = screenHeight - 1;
inline constexpr int bytesPerRow = 80;
inline constexpr int bankBytes = 8192;
inline constexpr int displayMemoryBytes = 16384;

using DisplayMemory = std::array<std::uint8_t, displayMemoryBytes>;

// Byte offset of the first byte of pixel row y (0 .. 199).
constexpr int rowOffset(int y) { return bankBytes * (y & 1) + bytesPerRow * (y >> 1); }

// The one screen of the program.
inline DisplayMemory& displayMemory()
{
    alignas(64) static DisplayMemory memory{};
    return memory;
}
