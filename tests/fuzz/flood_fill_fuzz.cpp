// Any picture, as a load would leave it, filled from any seed: by colour or by a tile of 1 .. 64
// bytes. Byte 0 picks the fill (bit 0: tile, bit 1: the colour), bytes 1 .. 4 the seed (two
// little-endian 16-bit words, off the screen too), byte 5 the tile's length, then the tile, then
// the display memory, tails included. A colour fill paints exactly the seed's connected area of
// pixels of the other colour; a tile fill changes only pixels of the seed's black area, each to
// its pattern bit. Either may stop with error 7 (no room for pending spans) with part painted.
// Nothing else changes, the unseen tails included, and every fill ends (libFuzzer's timeout).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/display_memory.h"
#include "services/error.h"
#include "services/flood_fill.h"
#include "tests/fuzz/fuzz_support.h"

// The oracle's plain loops are kept out of the coverage feedback and the sanitizers' checks,
// which would slow them tenfold and tell nothing about the fill.
#define ZEL_ORACLE __attribute__((no_sanitize("coverage", "address", "undefined")))

namespace {

constexpr int pixelCount = screenWidth * screenHeight;

ZEL_ORACLE int pixel(const std::uint8_t* memory, int x, int y) { return (memory[rowOffset(y) + x / 8] >> (7 - x % 8)) & 1; }

// The seed's area: the pixels reached through left, right, upper and lower neighbours that are
// not of the border colour. A plain depth-first search, one pixel at a time, in fixed arrays.
std::uint8_t inside[pixelCount];
int pending[pixelCount];

ZEL_ORACLE void markArea(const std::uint8_t* memory, int seedX, int seedY, int border)
{
    for (int i = 0; i < pixelCount; ++i) inside[i] = 0;
    if (seedX < 0 || seedX >= screenWidth || seedY < 0 || seedY >= screenHeight) return;
    if (pixel(memory, seedX, seedY) == border) return;
    int count = 0;
    pending[count++] = seedY * screenWidth + seedX;
    inside[seedY * screenWidth + seedX] = 1;
    while (count > 0) {
        const int at = pending[--count];
        const int x = at % screenWidth, y = at / screenWidth;
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || nx[k] >= screenWidth || ny[k] < 0 || ny[k] >= screenHeight) continue;
            const int next = ny[k] * screenWidth + nx[k];
            if (inside[next] || pixel(memory, nx[k], ny[k]) == border) continue;
            inside[next] = 1;
            pending[count++] = next;
        }
    }
}

struct FillAsked {
    int seedX, seedY;
    bool byTile;
    int colour;
    bool stopped;  // by error 7
};

// The first fault found, or nullptr.
ZEL_ORACLE const char* faultOf(const std::uint8_t* before, const std::uint8_t* after, const FillAsked& fill,
                               const std::uint8_t* tile, int tileBytes)
{
    for (int bank = 0; bank < 2; ++bank)
        for (int i = 8000; i < bankBytes; ++i)
            if (after[bank * bankBytes + i] != before[bank * bankBytes + i]) return "a fill changed the unseen tails";
    markArea(before, fill.seedX, fill.seedY, fill.byTile ? 1 : fill.colour);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const int now = pixel(after, x, y);
            const int was = pixel(before, x, y);
            if (!inside[y * screenWidth + x]) {
                if (now != was) return "a fill changed a pixel outside its area";
            } else if (fill.byTile) {
                const int bit = (tile[y % tileBytes] >> (7 - x % 8)) & 1;
                if (now != was && now != bit) return "a tile fill painted a pixel against its pattern";
            } else if (now != fill.colour && !fill.stopped) {
                return "a colour fill left part of its area";
            }
        }
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) return 0;
    const bool byTile = data[0] & 1;
    const int colour = (data[0] >> 1) & 1;
    const int seedX = std::int16_t(data[1] | data[2] << 8);
    const int seedY = std::int16_t(data[3] | data[4] << 8);
    const std::size_t tileBytes = std::min<std::size_t>(1 + data[5] % 64, size - 6);
    if (tileBytes == 0) return 0;
    const std::vector<std::uint8_t> tile(data + 6, data + 6 + tileBytes);
    DisplayMemory& memory = displayMemory();
    memory.fill(0);
    std::copy_n(data + 6 + tileBytes, std::min(size - 6 - tileBytes, memory.size()), memory.begin());
    const DisplayMemory before = memory;

    bool stopped = false;
    try {
        if (byTile) fillByTile(seedX, seedY, tile);
        else fillByColour(seedX, seedY, colour);
    } catch (const ZelError& error) {
        fuzzCheck(error.number() == 7, "a fill raised an error other than 7");
        stopped = true;
    }

    const char* fault = faultOf(before.data(), memory.data(), {seedX, seedY, byTile, colour, stopped}, tile.data(),
                                int(tile.size()));
    fuzzCheck(fault == nullptr, fault);
    return 0;
}
