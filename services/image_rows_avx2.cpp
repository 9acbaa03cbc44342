// The fast row moves: on x86-64 with GCC or Clang, whole rows, rows of 9 to 32 bytes (the menu's
// save-under) and the middles of longer shifted puts go through 32-byte vector registers, in
// functions built for AVX2 and taken only when the processor has it; everything else, and every
// other platform, takes the plain moves. This is the one place that uses compiler extensions
// (vector types, target attributes): without them the undo snapshot, the menu and long shifted
// puts miss their benchmark goals.
#include "services/image_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <algorithm>
#include <cstring>

#include "base/display_memory.h"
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
    const std::uint8_t* memory = displayMemoryForReading().data();
    int r = 0;
    for (; r + 1 < height; r += 2) {
        copyRowPair(rows + r * bytesPerRow, memory + rowOffset(top + r), memory + rowOffset(top + r + 1));
    }
    if (r < height) std::memcpy(rows + r * bytesPerRow, memory + rowOffset(top + r), bytesPerRow);
}

// Lanes shifted left by `bits` (0 to 8), as a product with a power of two: processors that shift
// vectors in one pipe only multiply in another, so a block's shift left runs beside its shift
// right instead of after it (on such processors this takes a fifth off the menu's save-under).
ZEL_AVX2 inline Lanes32 shiftedLeft(Lanes32 lanes, int bits)
{
    Lanes32 factors = lanes;
    for (int i = 0; i < 16; ++i) factors[i] = static_cast<std::uint16_t>(1u << bits);
    return lanes * factors;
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
        ((current >> shift) & lowBits) | (shiftedLeft(previous, 8 - shift) & static_cast<std::uint16_t>(~lowBits));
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

// Rows of at most 32 bytes, captured or put one 32-byte block a row.
constexpr int shortRowBytes = 32;

using Signed32 = std::int8_t __attribute__((vector_size(32)));

// The 32 bytes at `bytes` as a vector of bytes or of 16-bit lanes.
template <typename Vector>
ZEL_AVX2 inline Vector blockAt(const void* bytes)
{
    Vector block;
    std::memcpy(&block, bytes, blockBytes);
    return block;
}

// A mask for each byte of a 32-byte block: firstMask at byte 0 and lastMask at byte count - 1,
// every byte between set, the bytes from count on clear. Worked out in the vector unit: through
// the stack, loading the block would wait for the bytes just stored.
ZEL_AVX2 inline Bytes32 blockMask(int count, std::uint8_t firstMask, std::uint8_t lastMask)
{
    const Signed32 inRow = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                            16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    const Signed32 mask = (inRow < static_cast<std::int8_t>(count)) &
                          ((inRow != 0) | static_cast<std::int8_t>(firstMask)) &
                          ((inRow != static_cast<std::int8_t>(count - 1)) | static_cast<std::int8_t>(lastMask));
    return blockAt<Bytes32>(&mask);
}

// A block of a captured row: byte k takes the low bits of screen byte k and the high bits of
// byte k + 1, the bits that come from byte k where `fromThis` is set, from byte k + 1 where
// `fromNext` is (both clear past the row's width).
struct CaptureMasks {
    int shift;
    Lanes32 fromThis, fromNext;
};

ZEL_AVX2 inline Bytes32 packedBlock(const std::uint8_t* from, const CaptureMasks& masks)
{
    const Lanes32 lanes = (shiftedLeft(blockAt<Lanes32>(from), masks.shift) & masks.fromThis) |
                          ((blockAt<Lanes32>(from + 1) >> (8 - masks.shift)) & masks.fromNext);
    return blockAt<Bytes32>(&lanes);
}

// Row r stored as a whole block, or as its own bytes only where a block would pass the image's
// end.
ZEL_AVX2 inline void storeCapturedRow(std::uint8_t* rows, const std::uint8_t* memory, int top, int r, int rowBytes,
                                      int wholeRows, const CaptureMasks& masks)
{
    const Bytes32 packed = packedBlock(memory + rowOffset(top + r), masks);
    std::uint8_t* out = rows + r * rowBytes;
    if (r < wholeRows) {
        std::memcpy(out, &packed, blockBytes);
        return;
    }
    // Two overlapping stores of a fixed size, each read back whole from within the block.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&packed);
    if (rowBytes >= 16) {
        std::memcpy(out, bytes, 16);
        std::memcpy(out + rowBytes - 16, bytes + rowBytes - 16, 16);
    } else {
        std::memcpy(out, bytes, 8);
        std::memcpy(out + rowBytes - 8, bytes + rowBytes - 8, 8);
    }
}

// Each row stored as a whole block, its bytes past the row running on into the next rows, which
// overwrite them, so the rows go in order, four at a time (two rows on, a row lies 80 bytes
// further into its bank; reading 33 bytes from a row's first byte stays within display memory).
// The rows near the end, whose blocks would pass the image's end, store only their own bytes, so
// nothing past the image changes.
ZEL_AVX2 void captureShortRows(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    const int shift = left & 7;
    const Bytes32 rowMask = blockMask(rowBytes, 0xFF, byteMask(0, (width - 1) & 7));
    const auto mask = blockAt<Lanes32>(&rowMask);
    const auto high = static_cast<std::uint16_t>(((0xFF << shift) & 0xFF) * 0x0101);
    const CaptureMasks masks{shift, mask & high, mask & static_cast<std::uint16_t>(~high)};
    const std::uint8_t* memory = displayMemoryForReading().data() + (left >> 3);
    const int wholeRows = height - (blockBytes - 1) / rowBytes;
    int r = 0;
    if (top & 1) storeCapturedRow(rows, memory, top, r++, rowBytes, wholeRows, masks);
    const std::uint8_t* even = memory + rowOffset(top + r);
    std::uint8_t* out = rows + r * rowBytes;
    for (; r + 4 <= wholeRows; r += 4, even += 2 * bytesPerRow, out += 4 * rowBytes) {
        const Bytes32 first = packedBlock(even, masks);
        const Bytes32 second = packedBlock(even + bankBytes, masks);
        const Bytes32 third = packedBlock(even + bytesPerRow, masks);
        const Bytes32 fourth = packedBlock(even + bankBytes + bytesPerRow, masks);
        std::memcpy(out, &first, blockBytes);
        std::memcpy(out + rowBytes, &second, blockBytes);
        std::memcpy(out + 2 * rowBytes, &third, blockBytes);
        std::memcpy(out + 3 * rowBytes, &fourth, blockBytes);
    }
    for (; r < height; ++r) storeCapturedRow(rows, memory, top, r, rowBytes, wholeRows, masks);
}

// The image bits that fall on screen bytes out[0 .. 31], from image bytes 0 .. 31 (`current`)
// and -1 .. 30 (`previous`): screen byte i takes the low bits of image byte i - 1 where
// `fromBefore` is set and the high bits of image byte i where `fromThis` is (both clear outside
// the rectangle).
ZEL_AVX2 inline Bytes32 placedBits(Bytes32 current, Bytes32 previous, int shift, Bytes32 fromThis, Bytes32 fromBefore)
{
    const Lanes32 high = blockAt<Lanes32>(&current) >> shift;
    const Lanes32 low = shiftedLeft(blockAt<Lanes32>(&previous), 8 - shift);
    return (blockAt<Bytes32>(&high) & fromThis) | (blockAt<Bytes32>(&low) & fromBefore);
}

// The placed bits of a row read from[-1 .. 31].
ZEL_AVX2 inline Bytes32 placedBlock(const std::uint8_t* from, int shift, Bytes32 fromThis, Bytes32 fromBefore)
{
    return placedBits(blockAt<Bytes32>(from), blockAt<Bytes32>(from - 1), shift, fromThis, fromBefore);
}

// The same for the image's first row, reading from[0 .. 31] only: its byte -1 is taken to be
// byte 0, as those bits fall before the rectangle, where `fromBefore` is clear.
ZEL_AVX2 inline Bytes32 placedFirstBlock(const std::uint8_t* from, int shift, Bytes32 fromThis, Bytes32 fromBefore)
{
    const auto bytes = blockAt<Bytes32>(from);
    const Bytes32 before = __builtin_shufflevector(bytes, bytes, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                   15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
    return placedBits(bytes, before, shift, fromThis, fromBefore);
}

// Screen bytes out[0 .. 31] with the placed bits (clear outside the rectangle, which `mask`
// covers) put on them.
template <PutAction action>
ZEL_AVX2 inline void putBlock(std::uint8_t* out, Bytes32 placed, Bytes32 mask)
{
    const auto under = blockAt<Bytes32>(out);
    Bytes32 result;
    switch (action) {
    case PutAction::Or: result = under | placed; break;
    case PutAction::And: result = under & (placed | ~mask); break;
    case PutAction::InvertedCopy: result = (under & ~mask) | (placed ^ mask); break;
    case PutAction::Copy: result = (under & ~mask) | placed; break;
    case PutAction::Xor: result = under ^ placed; break;
    }
    std::memcpy(out, &result, blockBytes);
}

// A row whose block would reach before the image or past its read slack, first copied onto a
// zeroed stretch of the stack.
template <PutAction action>
ZEL_AVX2 void putStagedRow(std::uint8_t* out, const std::uint8_t* row, int rowBytes, int shift, Bytes32 fromThis,
                           Bytes32 fromBefore, Bytes32 mask)
{
    std::uint8_t staged[blockBytes + 1] = {};
    std::memcpy(staged + 1, row, static_cast<std::size_t>(rowBytes));
    putBlock<action>(out, placedBlock(staged + 1, shift, fromThis, fromBefore), mask);
}

// Rows over at most 32 screen bytes, the even rows and then the odd ones, so that no row's load
// follows the store of a row 8,192 bytes away in the other bank, which processors may take for
// the same address and wait on; two rows of a bank at a time. The image is read a block a row
// from the byte before the row on; the rows whose blocks would reach before the image or past its
// read slack are first copied onto a zeroed stretch of the stack.
template <PutAction action>
ZEL_AVX2 void putShortRows(int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    const int shift = x & 7;
    const int count = ((x + width - 1) >> 3) - (x >> 3) + 1;
    const Bytes32 mask = blockMask(count, byteMask(shift, 7), byteMask(0, (x + width - 1) & 7));
    Bytes32 low;
    std::memset(&low, 0xFF >> shift, blockBytes);
    const Bytes32 fromThis = mask & low;
    const Bytes32 fromBefore = mask & ~low;
    std::uint8_t* memory = displayMemory().data() + (x >> 3);
    const int readSlack = 8;
    // Rows 1 .. directEnd - 1 read only the image and its slack.
    const int directEnd = height - (blockBytes - readSlack - 1) / rowBytes;
    if (directEnd > 0) {
        putBlock<action>(memory + rowOffset(y), placedFirstBlock(image, shift, fromThis, fromBefore), mask);
    } else {
        putStagedRow<action>(memory + rowOffset(y), image, rowBytes, shift, fromThis, fromBefore, mask);
    }
    for (int bank = 0; bank < 2; ++bank) {
        int r = bank == 0 ? 2 : 1;
        std::uint8_t* out = memory + rowOffset(y + r);
        const std::uint8_t* from = image + r * rowBytes;
        for (; r + 2 < directEnd; r += 4, out += 2 * bytesPerRow, from += 4 * rowBytes) {
            const Bytes32 upper = placedBlock(from, shift, fromThis, fromBefore);
            const Bytes32 lower = placedBlock(from + 2 * rowBytes, shift, fromThis, fromBefore);
            putBlock<action>(out, upper, mask);
            putBlock<action>(out + bytesPerRow, lower, mask);
        }
        for (; r < directEnd; r += 2, out += bytesPerRow, from += 2 * rowBytes) {
            putBlock<action>(out, placedBlock(from, shift, fromThis, fromBefore), mask);
        }
        for (; r < height; r += 2) {
            putStagedRow<action>(memory + rowOffset(y + r), image + r * rowBytes, rowBytes, shift, fromThis, fromBefore,
                                 mask);
        }
    }
}

ZEL_AVX2 void putShortRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image,
                           int rowBytes)
{
    switch (action) {
    case PutAction::Or: putShortRows<PutAction::Or>(x, y, width, height, image, rowBytes); return;
    case PutAction::And: putShortRows<PutAction::And>(x, y, width, height, image, rowBytes); return;
    case PutAction::InvertedCopy: putShortRows<PutAction::InvertedCopy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Copy: putShortRows<PutAction::Copy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Xor: putShortRows<PutAction::Xor>(x, y, width, height, image, rowBytes); return;
    }
}

}  // namespace

bool fastRowMovesAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

void captureFastRows(std::uint8_t* rows, const ScreenRect& area, int rowBytes)
{
    if (fastRowMovesAvailable() && area.left == 0 && area.width() == screenWidth) {
        captureWholeRows(rows, area.top, area.height());
        return;
    }
    if (fastRowMovesAvailable() && rowBytes >= 9 && rowBytes <= shortRowBytes) {
        captureShortRows(rows, area.left, area.top, area.width(), area.height(), rowBytes);
        return;
    }
    capturePlainRows(rows, area, rowBytes);
}

void putFastRows(PutAction action, const ScreenRect& area, const std::uint8_t* image, int rowBytes)
{
    const int count = (area.right >> 3) - (area.left >> 3) + 1;
    if (fastRowMovesAvailable() && (area.left & 7) != 0 && count - 2 >= blockBytes) {
        putShiftedRows(action, area.left, area.top, area.width(), area.height(), image, rowBytes);
        return;
    }
    if (fastRowMovesAvailable() && count >= 9 && count <= shortRowBytes) {
        putShortRows(action, area.left, area.top, area.width(), area.height(), image, rowBytes);
        return;
    }
    putPlainRows(action, area, image, rowBytes);
}

#else

bool fastRowMovesAvailable() { return false; }

void captureFastRows(std::uint8_t* rows, const ScreenRect& area, int rowBytes)
{
    capturePlainRows(rows, area, rowBytes);
}

void putFastRows(PutAction action, const ScreenRect& area, const std::uint8_t* image, int rowBytes)
{
    putPlainRows(action, area, image, rowBytes);
}

#endif
