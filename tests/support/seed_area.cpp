#include "tests/support/seed_area.h"

// The fuzz target builds this file with coverage feedback and the sanitizers: its plain loops are
// kept out of both, which would slow them tenfold and tell nothing about the fill. They work on
// raw pointers, as the containers' own operators would be instrumented all the same.
#if defined(__clang__)
#define ZEL_ORACLE __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define ZEL_ORACLE
#endif

namespace {

constexpr int pixelCount = screenWidth * screenHeight;

ZEL_ORACLE int pixel(const std::uint8_t* memory, int x, int y)
{
    return (memory[(y & 1) * bankBytes + (y >> 1) * bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

int borderOf(const AskedFill& fill) { return fill.kind == AskedFill::Kind::ByTile ? 1 : fill.colour; }

SeedArea::SeedArea() : inside_(pixelCount), pending_(pixelCount) {}

ZEL_ORACLE void SeedArea::mark(const DisplayMemory& screen, int seedX, int seedY, int border)
{
    const std::uint8_t* memory = screen.data();
    std::uint8_t* inside = inside_.data();
    int* pending = pending_.data();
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

ZEL_ORACLE bool SeedArea::contains(int x, int y) const { return inside_.data()[y * screenWidth + x] != 0; }

ZEL_ORACLE int tileBit(std::span<const std::uint8_t> pattern, int x, int y)
{
    return (pattern.data()[static_cast<std::size_t>(y) % pattern.size()] >> (7 - x % 8)) & 1;
}

ZEL_ORACLE const char* fillFaultOf(const DisplayMemory& beforeScreen, const DisplayMemory& afterScreen,
                                   const AskedFill& fill, Completion completion, SeedArea& area)
{
    const std::uint8_t* before = beforeScreen.data();
    const std::uint8_t* after = afterScreen.data();
    for (int bank = 0; bank < 2; ++bank)
        for (int i = 8000; i < bankBytes; ++i)
            if (after[bank * bankBytes + i] != before[bank * bankBytes + i]) return "a fill changed the unseen tails";
    area.mark(beforeScreen, fill.seedX, fill.seedY, borderOf(fill));
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const int now = pixel(after, x, y);
            const int was = pixel(before, x, y);
            if (!area.contains(x, y)) {
                if (now != was) return "a fill changed a pixel outside its area";
            } else if (fill.kind == AskedFill::Kind::ByTile) {
                if (now != was && now != tileBit(fill.pattern, x, y))
                    return "a tile fill painted a pixel against its pattern";
            } else if (now != fill.colour && completion == Completion::Finished) {
                return "a colour fill left part of its area";
            }
        }
    }
    return nullptr;
}
