#include "services/image_buffer.h"

#include <algorithm>
#include <cstring>

#include "services/byte_rows.h"
#include "services/display_memory.h"
#include "services/error.h"
#include "services/raster_screen.h"

namespace {

constexpr int headerBytes = 4;
constexpr std::size_t cacheLine = 64;
constexpr long long largestSide = 0xFFFF;

std::size_t imageMemoryBudget = defaultImageMemoryBudget;
std::size_t imageMemoryUsed = 0;

// Screen byte `index` of a row, 0 beyond its 80 bytes.
ZEL_INLINE std::uint8_t screenByteOrZero(const std::uint8_t* row, long long index)
{
    return index >= 0 && index < bytesPerRow ? row[index] : 0;
}

// Packs pixels left .. left + width - 1 of row y into rowBytes bytes, the leftmost in bit 7.
// Pixels off the screen are captured as 0; the bits after the last pixel are cleared.
ZEL_INLINE void captureRow(std::uint8_t* out, long long left, long long width, int rowBytes, long long y)
{
    if (y < 0 || y >= screenHeight) {
        fillBytes(out, 0, static_cast<std::size_t>(rowBytes));
        return;
    }
    const std::uint8_t* row = displayMemory().data() + rowOffset(static_cast<int>(y));
    const long long right = left + width - 1;
    const int shift = static_cast<int>(left & 7);
    if (left >= 0 && right < screenWidth) {
        const int first = static_cast<int>(left >> 3);
        if (shift == 0) {
            copyBytes(out, row + first, static_cast<std::size_t>(rowBytes));
        } else {
            int k = 0;
            for (; k + 8 <= rowBytes && first + k + 8 < bytesPerRow; k += 8) {
                storePixels64(out + k, (loadPixels64(row + first + k) << shift) | (row[first + k + 8] >> (8 - shift)));
            }
            for (; k < rowBytes; ++k) {
                out[k] = static_cast<std::uint8_t>((row[first + k] << shift) |
                                                   (screenByteOrZero(row, first + k + 1) >> (8 - shift)));
            }
        }
    } else {
        const long long first = left >> 3;
        for (int k = 0; k < rowBytes; ++k) {
            const int high = screenByteOrZero(row, first + k) << shift;
            const int low = shift == 0 ? 0 : screenByteOrZero(row, first + k + 1) >> (8 - shift);
            out[k] = static_cast<std::uint8_t>(high | low);
        }
    }
    if ((width & 7) != 0) out[rowBytes - 1] &= byteMask(0, static_cast<int>((width - 1) & 7));
}

// Two 80-byte rows stored one after the other.
ZEL_INLINE void copyRowPair(std::uint8_t* out, const std::uint8_t* upper, const std::uint8_t* lower)
{
    Bytes32 upperStart, upperMiddle, upperEnd, lowerStart, lowerMiddle, lowerEnd;
    std::memcpy(&upperStart, upper, 32);
    std::memcpy(&upperMiddle, upper + 32, 32);
    std::memcpy(&upperEnd, upper + 48, 32);
    std::memcpy(&lowerStart, lower, 32);
    std::memcpy(&lowerMiddle, lower + 16, 32);
    std::memcpy(&lowerEnd, lower + 48, 32);
    // The last 16 bytes of the upper row, then the first 16 of the lower.
    const Bytes32 seam = __builtin_shufflevector(upperEnd, lowerStart, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                                 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                                                 46, 47);
    std::memcpy(out, &upperStart, 32);
    std::memcpy(out + 32, &upperMiddle, 32);
    std::memcpy(out + 64, &seam, 32);
    std::memcpy(out + 96, &lowerMiddle, 32);
    std::memcpy(out + 128, &lowerEnd, 32);
}

// Packs the rectangle's rows one after another from `rows` on.
ZEL_ROW_LOOPS void captureRows(std::uint8_t* rows, long long left, long long top, long long width, long long height,
                               int rowBytes)
{
    if (left == 0 && width == screenWidth && top >= 0 && top + height <= screenHeight) {
        // Whole rows, as for the undo snapshot. An even row and the odd row after it fill 160
        // stored bytes, five 32-byte blocks that start on the block boundaries of the buffer.
        const std::uint8_t* memory = displayMemory().data();
        const long long bottom = top + height;
        long long y = top;
        if ((y & 1) != 0) {
            copyBytes(rows, memory + rowOffset(static_cast<int>(y)), bytesPerRow);
            ++y;
        }
        for (; y + 1 < bottom; y += 2) {
            copyRowPair(rows + (y - top) * bytesPerRow, memory + rowOffset(static_cast<int>(y)),
                        memory + rowOffset(static_cast<int>(y + 1)));
        }
        if (y < bottom) copyBytes(rows + (y - top) * bytesPerRow, memory + rowOffset(static_cast<int>(y)), bytesPerRow);
        return;
    }
    for (long long r = 0; r < height; ++r) captureRow(rows + r * rowBytes, left, width, rowBytes, top + r);
}

// The action applied to screen bits (by reference, so that vector blocks stay in registers).
template <PutAction action, typename Bits>
ZEL_INLINE void combineInto(Bits& screen, const Bits& image)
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
ZEL_INLINE void combineMasked(std::uint8_t& screen, std::uint8_t image, std::uint8_t mask)
{
    unsigned combined = screen;
    combineInto<action, unsigned>(combined, image);
    screen = static_cast<std::uint8_t>((screen & ~mask) | (combined & mask));
}

// Screen bytes out[i .. i + 31] combined with the image bytes that fall on them. Bytes are
// shifted as 16-bit lanes and masked, which vector units do in one step each.
template <PutAction action>
ZEL_INLINE void combineBlock(const std::uint8_t* screen, std::uint8_t* out, const std::uint8_t* image, int i, int shift)
{
    Bytes32 placed;
    Bytes32 under;
    std::memcpy(&placed, image + i, 32);
    std::memcpy(&under, screen, 32);
    if (shift != 0) {
        Lanes32 current;
        Lanes32 previous;
        std::memcpy(&current, image + i, 32);
        std::memcpy(&previous, image + i - 1, 32);
        const auto lowBits = static_cast<std::uint16_t>((0xFF >> shift) * 0x0101);
        const Lanes32 lanes = ((current >> shift) & lowBits) | ((previous << (8 - shift)) & static_cast<std::uint16_t>(~lowBits));
        std::memcpy(&placed, &lanes, 32);
    }
    combineInto<action>(under, placed);
    std::memcpy(out + i, &under, 32);
}

// Combines screen bytes out[begin .. end - 1] with the image bytes that fall on them, 32 at a
// time where the run is long enough. The last block overlaps the one before it, so it combines
// the screen bytes as they were before the run began.
template <PutAction action>
ZEL_INLINE void combineRun(std::uint8_t* out, const std::uint8_t* image, int begin, int end, int shift)
{
    if (end - begin < 32) {
        for (int i = begin; i < end; ++i) {
            const int high = shift == 0 ? 0 : image[i - 1] << (8 - shift);
            combineMasked<action>(out[i], static_cast<std::uint8_t>(high | (image[i] >> shift)), 0xFF);
        }
        return;
    }
    if (action == PutAction::Copy && shift == 0) {
        copyBytes(out + begin, image + begin, static_cast<std::size_t>(end - begin));
        return;
    }
    const int lastBlock = end - 32;
    Bytes32 lastUnder;
    std::memcpy(&lastUnder, out + lastBlock, 32);
    for (int i = begin; i + 32 <= end; i += 32) combineBlock<action>(out + i, out, image, i, shift);
    combineBlock<action>(reinterpret_cast<const std::uint8_t*>(&lastUnder), out, image, lastBlock, shift);
}

// Combines one stored row of `width` pixels with the screen row from pixel x on: screen byte i
// takes the low bits of image byte i - 1 and the high bits of image byte i. Partial screen bytes
// at both ends are masked.
template <PutAction action>
ZEL_INLINE void putRow(std::uint8_t* row, int x, int width, const std::uint8_t* image, int rowBytes)
{
    const int shift = x & 7;
    const int first = x >> 3;
    const int count = ((x + width - 1) >> 3) - first + 1;
    std::uint8_t* out = row + first;
    const std::uint8_t leftMask = byteMask(shift, 7);
    const std::uint8_t rightMask = byteMask(0, (x + width - 1) & 7);
    if (shift == 0 && rightMask == 0xFF) {
        combineRun<action>(out, image, 0, count, 0);
        return;
    }
    auto shifted = [&](int i) -> std::uint8_t {
        if (shift == 0) return image[i];
        const int high = i > 0 ? image[i - 1] << (8 - shift) : 0;
        const int low = i < rowBytes ? image[i] >> shift : 0;
        return static_cast<std::uint8_t>(high | low);
    };
    if (count == 1) {
        combineMasked<action>(out[0], shifted(0), static_cast<std::uint8_t>(leftMask & rightMask));
        return;
    }
    combineMasked<action>(out[0], shifted(0), leftMask);
    combineRun<action>(out, image, 1, count - 1, shift);
    combineMasked<action>(out[count - 1], shifted(count - 1), rightMask);
}

template <PutAction action>
ZEL_INLINE void putRowsOf(int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    std::uint8_t* memory = displayMemory().data();
    for (int r = 0; r < height; ++r) {
        putRow<action>(memory + rowOffset(y + r), x, width, image + static_cast<std::size_t>(r) * rowBytes, rowBytes);
    }
}

ZEL_ROW_LOOPS void putRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image,
                           int rowBytes)
{
    switch (action) {
    case PutAction::Or: putRowsOf<PutAction::Or>(x, y, width, height, image, rowBytes); return;
    case PutAction::And: putRowsOf<PutAction::And>(x, y, width, height, image, rowBytes); return;
    case PutAction::InvertedCopy: putRowsOf<PutAction::InvertedCopy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Copy: putRowsOf<PutAction::Copy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Xor: putRowsOf<PutAction::Xor>(x, y, width, height, image, rowBytes); return;
    }
}

int headerWord(const std::uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

}  // namespace

ImageBuffer::~ImageBuffer()
{
    if (hasStorage_) imageMemoryUsed -= capacityBytes_;
}

void dimensionBuffer(ImageBuffer& buffer, int capacityWords)
{
    if (buffer.hasStorage_) raiseError(10);
    if (capacityWords < 0) raiseError(5);
    const std::size_t bytes = static_cast<std::size_t>(capacityWords) * 2;
    if (bytes > imageMemoryBudget || imageMemoryUsed > imageMemoryBudget - bytes) raiseError(7);
    buffer.storage_.assign(bytes + cacheLine, 0);
    const auto rowsAddress = reinterpret_cast<std::uintptr_t>(buffer.storage_.data()) + headerBytes;
    buffer.bytes_ = buffer.storage_.data() + (cacheLine - rowsAddress % cacheLine) % cacheLine;
    buffer.capacityBytes_ = bytes;
    buffer.hasStorage_ = true;
    imageMemoryUsed += bytes;
}

void redimensionBuffer(ImageBuffer& buffer, int capacityWords)
{
    eraseBuffer(buffer);
    dimensionBuffer(buffer, capacityWords);
}

void eraseBuffer(ImageBuffer& buffer)
{
    if (!buffer.hasStorage_) return;
    imageMemoryUsed -= buffer.capacityBytes_;
    buffer.storage_.clear();
    buffer.storage_.shrink_to_fit();
    buffer.bytes_ = nullptr;
    buffer.capacityBytes_ = 0;
    buffer.hasStorage_ = false;
}

void setImageMemoryBudget(std::size_t bytes) { imageMemoryBudget = bytes; }
std::size_t imageMemoryInUse() { return imageMemoryUsed; }

void getImage(int x1, int y1, int x2, int y2, ImageBuffer& buffer)
{
    const long long left = std::min(x1, x2);
    const long long top = std::min(y1, y2);
    const long long width = static_cast<long long>(std::max(x1, x2)) - left + 1;
    const long long height = static_cast<long long>(std::max(y1, y2)) - top + 1;
    if (width > largestSide || height > largestSide) raiseError(5);
    const long long rowBytes = (width + 7) / 8;
    const long long needed = headerBytes + rowBytes * height;
    if (!buffer.hasStorage() || needed > 2LL * buffer.capacityWords()) raiseError(5);
    std::uint8_t* bytes = buffer.bytes();
    bytes[0] = static_cast<std::uint8_t>(width & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(width >> 8);
    bytes[2] = static_cast<std::uint8_t>(height & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(height >> 8);
    captureRows(bytes + headerBytes, left, top, width, height, static_cast<int>(rowBytes));
}

void putImage(int x, int y, const ImageBuffer& buffer, PutAction action)
{
    const long long capacityBytes = 2LL * buffer.capacityWords();
    if (!buffer.hasStorage() || capacityBytes < headerBytes) raiseError(5);
    const std::uint8_t* bytes = buffer.bytes();
    const int width = headerWord(bytes);
    const int height = headerWord(bytes + 2);
    const int rowBytes = (width + 7) / 8;
    if (width == 0 || height == 0 || headerBytes + static_cast<long long>(rowBytes) * height > capacityBytes) {
        raiseError(5);
    }
    if (x < 0 || y < 0 || static_cast<long long>(x) + width > screenWidth ||
        static_cast<long long>(y) + height > screenHeight) {
        raiseError(5);
    }
    if (static_cast<unsigned>(action) > static_cast<unsigned>(PutAction::Xor)) raiseError(5);
    putRows(action, x, y, width, height, bytes + headerBytes, rowBytes);
}
