#include "services/image_buffer.h"

#include <algorithm>
#include <cstring>

#include "services/display_memory.h"
#include "services/error.h"
#include "services/pixel_words.h"
#include "services/raster_screen.h"

namespace {

constexpr int headerBytes = 4;
constexpr std::size_t cacheLine = 64;
// Puts read an image row a word at a time and may read up to eight bytes past the image's end.
constexpr std::size_t readSlackBytes = 8;
constexpr long long largestSide = 0xFFFF;

std::size_t imageMemoryBudget = defaultImageMemoryBudget;
std::size_t imageMemoryUsed = 0;

// Screen byte `index` of a row, 0 beyond its 80 bytes.
std::uint8_t screenByteOrZero(const std::uint8_t* row, long long index)
{
    return index >= 0 && index < bytesPerRow ? row[index] : 0;
}

// Packs a row of a rectangle that reaches beyond the screen, a byte at a time: pixels off the
// screen are captured as 0. Only block backdrops at the screen's edges come here.
void captureRowBeyondScreen(std::uint8_t* out, long long left, long long width, int rowBytes, long long y)
{
    if (y < 0 || y >= screenHeight) {
        std::memset(out, 0, static_cast<std::size_t>(rowBytes));
        return;
    }
    const std::uint8_t* row = displayMemory().data() + rowOffset(static_cast<int>(y));
    const long long first = left >> 3;
    const int shift = static_cast<int>(left & 7);
    for (int k = 0; k < rowBytes; ++k) {
        const int high = screenByteOrZero(row, first + k) << shift;
        const int low = shift == 0 ? 0 : screenByteOrZero(row, first + k + 1) >> (8 - shift);
        out[k] = static_cast<std::uint8_t>(high | low);
    }
    if ((width & 7) != 0) out[rowBytes - 1] &= byteMask(0, static_cast<int>((width - 1) & 7));
}

// Packs the rows of a rectangle within the screen, eight stored bytes at a time: stored byte k
// takes the low bits of screen byte first + k and the high bits of the byte after it, so each
// stored word is made of two screen words (reading at most 8 bytes past a row, which display
// memory always holds). A row's last word, its bits past the width cleared, may run on into the
// next rows, which are stored after it; only where too few image bytes follow is it stored byte
// by byte, so nothing past the image changes.
template <bool shifted>
void captureRowsOnScreen(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    const std::uint8_t* memory = displayMemory().data();
    const int shift = left & 7;
    const int first = left >> 3;
    const int lastWord = (rowBytes - 1) & ~7;
    const std::uint64_t lastWordMask = pixelMask(0, width - 1 - 8 * lastWord);
    const int runOn = lastWord + 8 - rowBytes;
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* from = memory + rowOffset(top + r) + first;
        std::uint8_t* out = rows + static_cast<std::size_t>(r) * rowBytes;
        std::uint64_t word = loadPixels(from);
        auto packed = [&](int k) {
            if (!shifted) return word;
            const std::uint64_t next = loadPixels(from + k + 8);
            const std::uint64_t pixels = (word << shift) | (next >> (64 - shift));
            word = next;
            return pixels;
        };
        for (int k = 0; k < lastWord; k += 8) {
            storePixels(out + k, packed(k));
            if (!shifted) word = loadPixels(from + k + 8);
        }
        std::uint64_t last = packed(lastWord) & lastWordMask;
        if (static_cast<long long>(height - 1 - r) * rowBytes >= runOn) {
            storePixels(out + lastWord, last);
            continue;
        }
        for (int k = lastWord; k < rowBytes; ++k, last <<= 8) out[k] = static_cast<std::uint8_t>(last >> 56);
    }
}

void captureRowsOnScreen(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    if (left == 0 && width == screenWidth) {
        const std::uint8_t* memory = displayMemory().data();
        for (int r = 0; r < height; ++r) std::memcpy(rows + r * bytesPerRow, memory + rowOffset(top + r), bytesPerRow);
    } else if ((left & 7) == 0) {
        captureRowsOnScreen<false>(rows, left, top, width, height, rowBytes);
    } else {
        captureRowsOnScreen<true>(rows, left, top, width, height, rowBytes);
    }
}

void captureRows(std::uint8_t* rows, long long left, long long top, long long width, long long height, int rowBytes)
{
    if (left >= 0 && left + width <= screenWidth && top >= 0 && top + height <= screenHeight) {
        captureRowsOnScreen(rows, static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                            static_cast<int>(height), rowBytes);
        return;
    }
    for (long long r = 0; r < height; ++r) captureRowBeyondScreen(rows + r * rowBytes, left, width, rowBytes, top + r);
}

template <PutAction action>
std::uint64_t combined(std::uint64_t screen, std::uint64_t image)
{
    switch (action) {
    case PutAction::Or: return screen | image;
    case PutAction::And: return screen & image;
    case PutAction::InvertedCopy: return ~image;
    case PutAction::Copy: return image;
    case PutAction::Xor: return screen ^ image;
    }
    return screen;
}

// The 64 screen pixels from `at` on take the combined pixels where mask is set.
template <PutAction action>
void combineWord(std::uint8_t* at, std::uint64_t image, std::uint64_t mask)
{
    const std::uint64_t screen = loadPixels(at);
    storePixels(at, (screen & ~mask) | (combined<action>(screen, image) & mask));
}

template <PutAction action>
void combineWholeWord(std::uint8_t* at, std::uint64_t image)
{
    storePixels(at, combined<action>(loadPixels(at), image));
}

// A rectangle within eight screen bytes: each row is one word of the screen row, moved left
// where the rectangle ends within the row's last eight bytes. The image row is read as one word,
// its bits past the width masked off.
template <PutAction action>
void putNarrowRows(int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    const int at = std::min(x >> 3, bytesPerRow - 8);
    const int offset = x - 8 * at;
    const std::uint64_t mask = pixelMask(offset, offset + width - 1);
    std::uint8_t* memory = displayMemory().data();
    for (int r = 0; r < height; ++r) {
        combineWord<action>(memory + rowOffset(y + r) + at, loadPixels(image + r * rowBytes) >> offset, mask);
    }
}

// A rectangle over more than eight screen bytes, a word at a time from its first screen byte on;
// the row's last word ends at its last screen byte, masked where it overlaps the word before it.
// Screen byte first + i takes the low bits of image byte i - 1 and the high bits of image byte i,
// so each screen word is made of two image words (the bits from before the image are masked
// off, and the row's last word reads at most one byte past it, within the read slack).
template <PutAction action, bool shifted>
void putWideRows(int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    const int shift = x & 7;
    const int first = x >> 3;
    const int count = ((x + width - 1) >> 3) - first + 1;
    const int lastAt = count - 8;
    const std::uint64_t lastMask = pixelMask(0, 56 + ((x + width - 1) & 7));
    std::uint8_t* memory = displayMemory().data();
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* from = image + static_cast<std::size_t>(r) * rowBytes;
        std::uint8_t* out = memory + rowOffset(y + r) + first;
        std::uint64_t before = 0;
        auto placed = [&](int i) {
            const std::uint64_t word = loadPixels(from + i);
            if (!shifted) return word;
            const std::uint64_t pixels = (word >> shift) | (before << (64 - shift));
            before = word;
            return pixels;
        };
        combineWord<action>(out, placed(0), pixelMask(shift, 63));
        int i = 8;
        for (; i < lastAt; i += 8) combineWholeWord<action>(out + i, placed(i));
        if (shifted) before = from[lastAt - 1];
        const std::uint64_t last = shifted ? (loadPixels(from + lastAt) >> shift) | (before << (64 - shift))
                                           : loadPixels(from + lastAt);
        combineWord<action>(out + lastAt, last, lastMask & pixelMask(8 * (i - lastAt), 63));
    }
}

template <PutAction action>
void putRowsOf(int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    if (action == PutAction::Copy && x == 0 && width == screenWidth) {
        std::uint8_t* memory = displayMemory().data();
        for (int r = 0; r < height; ++r) std::memcpy(memory + rowOffset(y + r), image + r * bytesPerRow, bytesPerRow);
        return;
    }
    if (((x + width - 1) >> 3) - (x >> 3) < 8) {
        putNarrowRows<action>(x, y, width, height, image, rowBytes);
    } else if ((x & 7) == 0) {
        putWideRows<action, false>(x, y, width, height, image, rowBytes);
    } else {
        putWideRows<action, true>(x, y, width, height, image, rowBytes);
    }
}

void putRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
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
    buffer.storage_.assign(bytes + cacheLine + readSlackBytes, 0);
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
