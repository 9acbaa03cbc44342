// The fast row moves: on x86-64 with GCC or Clang, whole rows and the middles of shifted puts of
// at least 32 bytes go through 32-byte vector registers, in functions built for AVX2 and taken
// only when the processor has it; everything else, and every other platform, takes the plain
// moves. This is the one place that uses compiler extensions (vector types, target attributes):
// without them the undo snapshot and long shifted puts miss their benchmark goals.
#include "services/image_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <cstring>

#include "services/display_memory.h"
#include "services/raster_screen.h"

#define ZEL_AVX2 __attribute__((target("avx2")))

namespace {

using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using Lanes32 = std::uint16_t __attribute__((vector_size(32)));

constexpr int blockBytes = 32;

// Two 80-byte rows stored one after the other as five 32-byte blocks, which start on block
// boundaries of the buffer (its rows start a cache line): a store across two cache lines costs
// twice.
ZEL_AVX2 inline void copyRowPair(std::uint8_t* out, const std::uint8_t* upper, const std::uint8_t* lower)
{
    Bytes32 upperStart, upperMiddle, upperEnd, lowerStart, lowerMiddle, lowerEnd;
    std::memcpy(&upperStart, upper, blockBytes);
    std::memcpy(&upperMiddle, upper + 32, blockBytes);
    std::memcpy(&upperEnd, upper + 48, blockBytes);
    std::memcpy(&lowerStart, lower, blockBytes);
    std::memcpy(&lowerMiddle, lower + 16, blockBytes);
    std::memcpy(&lowerEnd, lower + 48, blockBytes);
    // The last 16 bytes of the upper row, then the first 16 of the lower.
    const Bytes32 seam =
        __builtin_shufflevector(upperEnd, lowerStart, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47);
    std::memcpy(out, &upperStart, blockBytes);
    std::memcpy(out + 32, &upperMiddle, blockBytes);
    std::memcpy(out + 64, &seam, blockBytes);
    std::memcpy(out + 96, &lowerMiddle, blockBytes);
    std::memcpy(out + 128, &lowerEnd, blockBytes);
}

ZEL_AVX2 void captureWholeRows(std::uint8_t* rows, int top, int height)
{
    const std::uint8_t* memory = displayMemory().data();
    int r = 0;
    for (; r + 1 < height; r += 2) {
        copyRowPair(rows + r * bytesPerRow, memory + rowOffset(top + r), memory + rowOffset(top + r + 1));
    }
    if (r < height) std::memcpy(rows + r * bytesPerRow, memory + rowOffset(top + r), bytesPerRow);
}

template <PutAction action, typename Bits>
ZEL_AVX2 inline void combineInto(Bits& screen, const Bits& image)
{
    switch (action) {
    case PutAction::Or: screen = screen | image; return;
    case PutAction::And: screen = screen & image; return;
    case PutAction::InvertedCopy: screen = ~image; return;
    case PutAction::Copy: screen = image; return;
    case PutAction::Xor: screen = screen ^ image; return;
    }
}

template <PutAction action>
ZEL_AVX2 inline void combineMasked(std::uint8_t& screen, std::uint8_t image, std::uint8_t mask)
{
    unsigned combined = screen;
    combineInto<action, unsigned>(combined, image);
    screen = static_cast<std::uint8_t>((screen & ~mask) | (combined & mask));
}

// Screen bytes out[i .. i + 31], read from `screen`, combined with the image bytes that fall on
// them: screen byte i takes the low bits of image byte i - 1 and the high bits of image byte i.
// The bytes are shifted as 16-bit lanes and masked, one step each in the vector unit.
template <PutAction action>
ZEL_AVX2 inline void combineBlock(const std::uint8_t* screen, std::uint8_t* out, const std::uint8_t* image, int i,
                                  int shift)
{
    Lanes32 current, previous;
    std::memcpy(&current, image + i, blockBytes);
    std::memcpy(&previous, image + i - 1, blockBytes);
    const auto lowBits = static_cast<std::uint16_t>((0xFF >> shift) * 0x0101);
    const Lanes32 lanes =
        ((current >> shift) & lowBits) | ((previous << (8 - shift)) & static_cast<std::uint16_t>(~lowBits));
    Bytes32 placed, under;
    std::memcpy(&placed, &lanes, blockBytes);
    std::memcpy(&under, screen, blockBytes);
    combineInto<action>(under, placed);
    std::memcpy(out + i, &under, blockBytes);
}

// Rows more than 33 screen bytes wide at a shifted x: the partial bytes at both ends masked, the
// bytes between in 32-byte blocks, the last block overlapping the one before it and so combining
// the screen bytes as they were before the row began.
template <PutAction action>
ZEL_AVX2 void putShiftedRows(int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    const int shift = x & 7;
    const int first = x >> 3;
    const int count = ((x + width - 1) >> 3) - first + 1;
    const std::uint8_t leftMask = byteMask(shift, 7);
    const std::uint8_t rightMask = byteMask(0, (x + width - 1) & 7);
    const int end = count - 1;
    const int lastBlock = end - blockBytes;
    std::uint8_t* memory = displayMemory().data();
    for (int r = 0; r < height; ++r) {
        std::uint8_t* out = memory + rowOffset(y + r) + first;
        const std::uint8_t* from = image + static_cast<std::size_t>(r) * rowBytes;
        const std::uint8_t lastByte = count - 1 < rowBytes ? from[count - 1] : 0;
        combineMasked<action>(out[0], static_cast<std::uint8_t>(from[0] >> shift), leftMask);
        Bytes32 lastUnder;
        std::memcpy(&lastUnder, out + lastBlock, blockBytes);
        for (int i = 1; i + blockBytes <= end; i += blockBytes) combineBlock<action>(out + i, out, from, i, shift);
        combineBlock<action>(reinterpret_cast<const std::uint8_t*>(&lastUnder), out, from, lastBlock, shift);
        combineMasked<action>(out[count - 1],
                              static_cast<std::uint8_t>((from[count - 2] << (8 - shift)) | (lastByte >> shift)),
                              rightMask);
    }
}

ZEL_AVX2 void putShiftedRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image,
                             int rowBytes)
{
    switch (action) {
    case PutAction::Or: putShiftedRows<PutAction::Or>(x, y, width, height, image, rowBytes); return;
    case PutAction::And: putShiftedRows<PutAction::And>(x, y, width, height, image, rowBytes); return;
    case PutAction::InvertedCopy: putShiftedRows<PutAction::InvertedCopy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Copy: putShiftedRows<PutAction::Copy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Xor: putShiftedRows<PutAction::Xor>(x, y, width, height, image, rowBytes); return;
    }
}

}  // namespace

bool fastRowMovesAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

void captureFastRows(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    if (fastRowMovesAvailable() && left == 0 && width == screenWidth) {
        captureWholeRows(rows, top, height);
        return;
    }
    capturePlainRows(rows, left, top, width, height, rowBytes);
}

void putFastRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    const int count = ((x + width - 1) >> 3) - (x >> 3) + 1;
    if (fastRowMovesAvailable() && (x & 7) != 0 && count - 2 >= blockBytes) {
        putShiftedRows(action, x, y, width, height, image, rowBytes);
        return;
    }
    putPlainRows(action, x, y, width, height, image, rowBytes);
}

#else

bool fastRowMovesAvailable() { return false; }

void captureFastRows(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    capturePlainRows(rows, left, top, width, height, rowBytes);
}

void putFastRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    putPlainRows(action, x, y, width, height, image, rowBytes);
}

#endif
