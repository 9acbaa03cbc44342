#include "services/image_rows.h"

#include <algorithm>
#include <cstring>

#include "base/display_memory.h"
#include "services/pixel_words.h"

namespace {

// Packs the rows of a rectangle within the screen, eight stored bytes at a time: stored byte k
// takes the low bits of screen byte first + k and the high bits of the byte after it, so each
// stored word is made of two screen words (reading at most 8 bytes past a row, which display
// memory always holds). A row's last word, its bits past the width cleared, may run on into the
// next rows, which are stored after it; only where too few image bytes follow is it stored byte
// by byte, so nothing past the image changes.
template <bool shifted>
void captureRowsOnScreen(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    const std::uint8_t* memory = displayMemoryForReading().data();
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

}  // namespace

void capturePlainRows(std::uint8_t* rows, int left, int top, int width, int height, int rowBytes)
{
    if (left == 0 && width == screenWidth) {
        const std::uint8_t* memory = displayMemoryForReading().data();
        for (int r = 0; r < height; ++r) std::memcpy(rows + r * bytesPerRow, memory + rowOffset(top + r), bytesPerRow);
    } else if ((left & 7) == 0) {
        captureRowsOnScreen<false>(rows, left, top, width, height, rowBytes);
    } else {
        captureRowsOnScreen<true>(rows, left, top, width, height, rowBytes);
    }
}

namespace {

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
        const std::uint64_t last =
            shifted ? (loadPixels(from + lastAt) >> shift) | (before << (64 - shift)) : loadPixels(from + lastAt);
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

}  // namespace

void putPlainRows(PutAction action, int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    switch (action) {
    case PutAction::Or: putRowsOf<PutAction::Or>(x, y, width, height, image, rowBytes); return;
    case PutAction::And: putRowsOf<PutAction::And>(x, y, width, height, image, rowBytes); return;
    case PutAction::InvertedCopy: putRowsOf<PutAction::InvertedCopy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Copy: putRowsOf<PutAction::Copy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Xor: putRowsOf<PutAction::Xor>(x, y, width, height, image, rowBytes); return;
    }
}
