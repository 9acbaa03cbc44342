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

// Rows of at most 32 bytes, captured or put one 32-byte block a row.
constexpr int shortRowBytes = 32;

// A mask for each byte of a 32-byte block: firstMask at byte 0 and lastMask at byte count - 1,
// every byte between set, the bytes from count on clear.
ZEL_AVX2 inline Bytes32 blockMask(int count, std::uint8_t firstMask, std::uint8_t lastMask)
{
    std::uint8_t bytes[blockBytes] = {};
    std::memset(bytes, 0xFF, static_cast<std::size_t>(count));
    bytes[0] &= firstMask;
    bytes[count - 1] &= lastMask;
    Bytes32 mask;
    std::memcpy(&mask, bytes, blockBytes);
    return mask;
}

// Block byte k takes the low bits of screen byte k and the high bits of byte k + 1 (reading 33
// bytes, which display memory holds past every row).
ZEL_AVX2 inline Bytes32 packedBlock(const std::uint8_t* from, int shift, Bytes32 mask)
{
    Lanes32 current, next;
    std::memcpy(&current, from, blockBytes);
    std::memcpy(&next, from + 1, blockBytes);
    const auto highBits = static_cast<std::uint16_t>(((0xFF << shift) & 0xFF) * 0x0101);
    const Lanes32 lanes =
        ((current << shift) & highBits) | ((next >> (8 - shift)) & static_cast<std::uint16_t>(~highBits));
    Bytes32 packed;
    std::memcpy(&packed, &lanes, blockBytes);
    return packed & mask;
}

// Each row stored as a whole block, its bytes past the row running on into the next rows, which
// overwrite them, so the rows go in order, an even and an odd row at a time (two rows on, a row
// lies 80 bytes further into its bank). The rows near the end, whose blocks would pass the
// image's end, store only their own bytes, so nothing past the image changes.
ZEL_AVX2 void captureShortRows(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    const int shift = left & 7;
    const Bytes32 mask = blockMask(rowBytes, 0xFF, byteMask(0, (width - 1) & 7));
    const std::uint8_t* memory = displayMemory().data() + (left >> 3);
    const int wholeRows = height - (blockBytes - 1) / rowBytes;
    const std::uint8_t* upper = memory + rowOffset(top);
    const std::uint8_t* lower = memory + rowOffset(top + 1);
    std::uint8_t* out = rows;
    int r = 0;
    for (; r + 1 < wholeRows; r += 2, upper += bytesPerRow, lower += bytesPerRow, out += 2 * rowBytes) {
        const Bytes32 upperRow = packedBlock(upper, shift, mask);
        std::memcpy(out, &upperRow, blockBytes);
        const Bytes32 lowerRow = packedBlock(lower, shift, mask);
        std::memcpy(out + rowBytes, &lowerRow, blockBytes);
    }
    for (; r < height; ++r) {
        const Bytes32 packed = packedBlock(memory + rowOffset(top + r), shift, mask);
        std::memcpy(rows + r * rowBytes, &packed, r < wholeRows ? blockBytes : static_cast<std::size_t>(rowBytes));
    }
}

// Screen bytes out[0 .. 31] combined with the image bytes that fall on them where `mask` is set,
// the others written back as they were: screen byte i takes the low bits of image byte i - 1 and
// the high bits of image byte i, reading from[-1 .. 31].
template <PutAction action>
ZEL_AVX2 inline void combineShortRow(std::uint8_t* out, const std::uint8_t* from, int shift, Bytes32 mask)
{
    Lanes32 current, previous;
    std::memcpy(&current, from, blockBytes);
    std::memcpy(&previous, from - 1, blockBytes);
    const auto lowBits = static_cast<std::uint16_t>((0xFF >> shift) * 0x0101);
    const Lanes32 lanes =
        ((current >> shift) & lowBits) | ((previous << (8 - shift)) & static_cast<std::uint16_t>(~lowBits));
    Bytes32 placed, under;
    std::memcpy(&placed, &lanes, blockBytes);
    std::memcpy(&under, out, blockBytes);
    Bytes32 combined = under;
    combineInto<action>(combined, placed);
    const Bytes32 result = (under & ~mask) | (combined & mask);
    std::memcpy(out, &result, blockBytes);
}

// Rows over at most 32 screen bytes, the even rows and then the odd ones, so that no row's load
// follows the store of a row 8,192 bytes away in the other bank, which processors may take for
// the same address and wait on. The image is read a block a row from the byte before the row on;
// the first row and the rows near the end, whose blocks would reach before the image or past its
// read slack, are first copied into a block on the stack.
template <PutAction action>
ZEL_AVX2 void putShortRows(int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    const int shift = x & 7;
    const int count = ((x + width - 1) >> 3) - (x >> 3) + 1;
    const Bytes32 mask = blockMask(count, byteMask(shift, 7), byteMask(0, (x + width - 1) & 7));
    std::uint8_t* memory = displayMemory().data() + (x >> 3);
    const int readSlack = 8;
    const int directRows = height - (blockBytes - readSlack - 1) / rowBytes;
    auto stagedRow = [&](int r) {
        std::uint8_t staged[blockBytes + 1] = {};
        std::memcpy(staged + 1, image + r * rowBytes, static_cast<std::size_t>(rowBytes));
        combineShortRow<action>(memory + rowOffset(y + r), staged + 1, shift, mask);
    };
    stagedRow(0);
    for (int bank = 0; bank < 2; ++bank) {
        int r = bank == 0 ? 2 : 1;
        if (r >= height) continue;
        std::uint8_t* out = memory + rowOffset(y + r);
        const std::uint8_t* from = image + r * rowBytes;
        for (; r < directRows; r += 2, out += bytesPerRow, from += 2 * rowBytes) {
            combineShortRow<action>(out, from, shift, mask);
        }
        for (; r < height; r += 2) stagedRow(r);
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

void captureFastRows(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    if (fastRowMovesAvailable() && left == 0 && width == screenWidth) {
        captureWholeRows(rows, top, height);
        return;
    }
    if (fastRowMovesAvailable() && rowBytes >= 9 && rowBytes <= shortRowBytes) {
        captureShortRows(rows, left, top, width, height, rowBytes);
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
    if (fastRowMovesAvailable() && count >= 9 && count <= shortRowBytes) {
        putShortRows(action, x, y, width, height, image, rowBytes);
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
