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

#include "base/display_memory.h"
#include "base/error.h"
#include "services/flood_fill.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/seed_area.h"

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

    static SeedArea area;  // allocated once for the whole run
    const AskedFill fill{seedX, seedY, byTile ? AskedFill::Kind::ByTile : AskedFill::Kind::ByColour, colour, tile};
    const char* fault =
        fillFaultOf(before, memory, fill, stopped ? Completion::StoppedByError : Completion::Finished, area);
    fuzzCheck(fault == nullptr, fault);
    return 0;
}
