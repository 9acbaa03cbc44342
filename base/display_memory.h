// The 640 x 200 one-bit screen's storage: 16,384 bytes in two banks of 8,192. Even rows lie in
// the first bank, odd rows in the second, 80 bytes a row, the leftmost pixel in bit 7, a set bit
// white. The last 192 bytes of each bank are never shown and never drawn on; pictures are saved
// and loaded as this array, tails included. Every hand-out for writing is counted, so that a
// count unchanged since it was last read means a screen unchanged since then.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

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

namespace displayMemoryStore {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetServices
alignas(64) inline DisplayMemory memory{};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: hosts compare it with what they saw
inline std::uint64_t writes = 0;
}  // namespace displayMemoryStore

// The one screen of the program, to be written: each call counts as a change, so whoever holds
// the reference writes before anyone looks at the count again.
inline DisplayMemory& displayMemory()
{
    ++displayMemoryStore::writes;
    return displayMemoryStore::memory;
}

// The same screen, only to be read: not counted.
inline const DisplayMemory& displayMemoryForReading() { return displayMemoryStore::memory; }

// How many times the screen has been handed out for writing.
inline std::uint64_t displayWriteCount() { return displayMemoryStore::writes; }

// Writes that are undone exactly before the screen is looked at (a pointer drawn over a
// save-under and put back from it, with nothing written in between, the screen only looked at
// without the pointer) need not be counted: the count goes back to one read before them. A
// failure on the way skips this, and the writes stay counted.
inline void takeBackDisplayWrites(std::uint64_t countBefore) { displayMemoryStore::writes = countBefore; }

// Whether two screens hold the same bytes, 64 at a time, so that a build whose memcmp goes a
// byte at a time (the wasm one) compares as fast per byte as the others.
inline bool sameScreenBytes(const DisplayMemory& a, const DisplayMemory& b)
{
    constexpr int blockWords = 8;
    for (int at = 0; at < displayMemoryBytes; at += 8 * blockWords) {
        std::uint64_t difference = 0;
        for (int k = 0; k < blockWords; ++k) {
            std::uint64_t wordA = 0;
            std::uint64_t wordB = 0;
            std::memcpy(&wordA, a.data() + at + 8 * k, 8);
            std::memcpy(&wordB, b.data() + at + 8 * k, 8);
            difference |= wordA ^ wordB;
        }
        if (difference != 0) return false;
    }
    return true;
}
