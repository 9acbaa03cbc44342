#include "services/flood_fill.h"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_set>
#include <vector>

#include "base/display_memory.h"
#include "base/error.h"
#include "services/pixel_words.h"
#include "services/raster_screen.h"

namespace {

constexpr int up = -1;
constexpr int down = 1;
constexpr int wordsPerRow = bytesPerRow / 8;
constexpr std::uint64_t allPixels = ~std::uint64_t{0};

// A span in one 32-bit number, so that the span taken next stays in a register: x2 in bits
// 0-9, x1 in bits 10-19, y in bits 20-27, bit 28 set for downwards, bit 29 set where the span is
// a whole run that went straight on from the span before it (so it may well go on straight). The
// row and direction part is made once for all the spans found on a row.
class Span {
public:
    static constexpr std::uint32_t downwards = 1u << 28;
    static constexpr std::uint32_t straight = 1u << 29;
    static std::uint32_t rowPart(int y, int direction)
    {
        return static_cast<std::uint32_t>(y) << 20 | (direction == down ? downwards : 0u);
    }

    Span() = default;
    Span(std::uint32_t rowPart, int x1, int x2)
        : code_(rowPart | static_cast<std::uint32_t>(x1) << 10 | static_cast<std::uint32_t>(x2))
    {
    }
    int y() const { return static_cast<int>(code_ >> 20) & 0xFF; }
    int x1() const { return static_cast<int>(code_ >> 10) & 0x3FF; }
    int x2() const { return static_cast<int>(code_) & 0x3FF; }
    int direction() const { return (code_ & downwards) != 0 ? down : up; }
    bool goesStraight() const { return (code_ & straight) != 0; }
    // The span's rows and columns, without the hint.
    std::uint32_t code() const { return code_ & ~straight; }

private:
    std::uint32_t code_ = 0;
};

enum class Paint { ByColour, ByTile };

// The offset of each row in display memory, looked up rather than worked out on the path from one
// span to the next.
constexpr std::array<int, screenHeight> rowOffsets = [] {
    std::array<int, screenHeight> offsets{};
    for (int y = 0; y < screenHeight; ++y) offsets[static_cast<std::size_t>(y)] = rowOffset(y);
    return offsets;
}();

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): reset by resetFloodFill
std::size_t spanCapacity = defaultFillSpanCapacity;
std::vector<Span> spanStorage;  // the ring's places, sized by the first fill after a change
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The pending spans, first in first out: a ring of a power-of-two size, kept between fills, of
// which at most `limit` places are in use. A fill holds it as a local so that its indexes stay
// in registers while the screen is written.
struct SpanRing {
    Span* spans;
    std::size_t mask;
    std::size_t limit;
    std::size_t head = 0;  // spans taken and stored since the fill began
    std::size_t tail = 0;

    Span last{};  // the span stored last, also kept here: on a narrow path it is the next taken

    bool empty() const { return head == tail; }
    void push(const Span& span)
    {
        if (tail - head == limit) raiseError(7);
        spans[tail++ & mask] = span;
        last = span;
    }
    Span pop()
    {
        const std::size_t taken = head++;
        return head == tail ? last : spans[taken & mask];
    }
};

SpanRing emptyRing()
{
    const std::size_t size = std::bit_ceil(spanCapacity);
    if (spanStorage.size() != size) spanStorage.assign(size, Span{});
    return {spanStorage.data(), size - 1, spanCapacity};
}

// A row's pixels that may be filled, 64 at a time: word `word` holds pixels 64 * word on, a bit
// set where the pixel differs from the border colour (`border` that colour in every bit).
struct FillableRow {
    const std::uint8_t* row;
    std::uint64_t border;

    std::uint64_t word(int word) const { return loadPixels(row + 8 * word) ^ border; }

    bool at(int x) const { return ((word(x >> 6) >> (63 - (x & 63))) & 1) != 0; }

    // The leftmost pixel of the fillable run through x, which lies in word `index` (`bits`): the
    // pixel after the nearest border pixel to its left.
    int extendLeft(int x, int index, std::uint64_t bits) const
    {
        const std::uint64_t borderToTheLeft = ~bits & (allPixels << (63 - (x & 63)) << 1);
        if (borderToTheLeft != 0) return 64 * index + 64 - std::countr_zero(borderToTheLeft);
        while (index > 0 && word(index - 1) == allPixels) --index;
        if (index == 0) return 0;
        return 64 * index - std::countr_one(word(index - 1));
    }
    int extendLeft(int x) const { return extendLeft(x, x >> 6, word(x >> 6)); }

    // The rightmost pixel of the fillable run through x, which lies in word `index` (`bits`): the
    // pixel before the nearest border pixel to its right.
    int extendRight(int x, int index, std::uint64_t bits) const
    {
        const std::uint64_t borderToTheRight = ~bits & (allPixels >> (x & 63) >> 1);
        if (borderToTheRight != 0) return 64 * index + std::countl_zero(borderToTheRight) - 1;
        while (index < wordsPerRow - 1 && word(index + 1) == allPixels) ++index;
        if (index == wordsPerRow - 1) return lastColumn;
        return 64 * (index + 1) + std::countl_one(word(index + 1)) - 1;
    }
    int extendRight(int x) const { return extendRight(x, x >> 6, word(x >> 6)); }

    // Whether x1 .. x2 is a whole run: fillable, with a border pixel or the row's end on either
    // side. Told only for runs that fit one word with their neighbours, false for the others.
    bool isExactRun(int x1, int x2) const
    {
        const int firstByte = std::max(x1 - 1, 0) >> 3;
        const int low = x1 - 8 * firstByte;
        const int high = x2 - 8 * firstByte;
        if (high > 62) return false;
        const std::uint64_t bits = loadPixels(row + firstByte) ^ border;
        const std::uint64_t run = pixelMask(low, high);
        const std::uint64_t around = pixelMask(x1 > 0 ? low - 1 : low, x2 < lastColumn ? high + 1 : high);
        return (bits & around) == run;
    }

    // The fillable run through the first fillable pixel in from .. to, extended both ways (to
    // the left only from `from` itself: the pixels between `from` and a pixel found further on
    // are not fillable). left is -1 when from .. to holds no fillable pixel.
    struct Run {
        int left;
        int right;
    };
    Run firstRun(int from, int to) const
    {
        int index = from >> 6;
        std::uint64_t bits = word(index);
        const std::uint64_t fromOn = allPixels >> (from & 63);
        if ((bits & fromOn & ~(fromOn >> 1)) != 0)
            return {extendLeft(from, index, bits), extendRight(from, index, bits)};
        std::uint64_t found = bits & fromOn;
        while (found == 0) {
            if (++index > to >> 6) return {-1, -1};
            found = bits = word(index);
        }
        const int start = 64 * index + std::countl_zero(found);
        if (start > to) return {-1, -1};
        return {start, extendRight(start, index, bits)};
    }
};

// One fill: which pixels may be filled (those whose bit differs from the border's), what each
// row is painted with, and the spans queued on rows whose pattern is all zero. Such rows never
// change, so a span queued there again would find the same runs and queue the same spans as
// before: skipping it changes nothing painted and ends the loops that would circle a hole.
template <Paint kind>
void fillFrom(int x, int y, std::uint64_t border, std::span<const std::uint8_t> pattern)
{
    constexpr bool byTile = kind == Paint::ByTile;
    if (x < 0 || x > lastColumn || y < 0 || y > lastRow) return;
    std::uint8_t* const memory = displayMemory().data();
    if (!FillableRow{memory + rowOffset(y), border}.at(x)) return;

    auto patternRow = [&](int row) {
        return byTile ? pattern[static_cast<std::size_t>(row) % pattern.size()] : pattern[0];
    };
    auto zeroRow = [&](int row) { return byTile && patternRow(row) == 0; };
    // Paints the run and tells whether any of its pixels changed. A colour fill changes every
    // pixel it reaches; a tile fill those under white pattern bits, as every pixel of a run is black.
    auto paint = [&](int row, std::uint8_t* at, int left, int right) {
        const std::uint8_t bits = patternRow(row);
        const std::uint64_t pixels = bits * 0x0101010101010101u;
        const int firstWord = left >> 6;
        const int lastWord = right >> 6;
        auto paintMasked = [&](int word, std::uint64_t mask) {
            std::uint8_t* const bytes = at + 8 * word;
            storePixels(bytes, (loadPixels(bytes) & ~mask) | (pixels & mask));
        };
        if (firstWord == lastWord) {
            paintMasked(firstWord, pixelMask(left & 63, right & 63));
        } else {
            paintMasked(firstWord, pixelMask(left & 63, 63));
            for (int word = firstWord + 1; word < lastWord; ++word) storePixels(at + 8 * word, pixels);
            paintMasked(lastWord, pixelMask(0, right & 63));
        }
        if (!byTile) return true;
        if (right - left >= 7) return bits != 0;
        const int first = left >> 3;
        const int last = right >> 3;
        if (first == last) return (bits & byteMask(left & 7, right & 7)) != 0;
        return (bits & (byteMask(left & 7, 7) | byteMask(0, right & 7))) != 0;
    };

    SpanRing pending = emptyRing();
    std::unordered_set<std::uint32_t> continuedOnZeroRows;
    auto queue = [&](const Span& span) {
        if (zeroRow(span.y()) && !continuedOnZeroRows.insert(span.code()).second) return;
        pending.push(span);
    };

    std::uint8_t* const seedRow = memory + rowOffset(y);
    const int left = FillableRow{seedRow, border}.extendLeft(x);
    const int right = FillableRow{seedRow, border}.extendRight(x);
    paint(y, seedRow, left, right);
    queue(Span(Span::rowPart(y, up), left, right));
    queue(Span(Span::rowPart(y, down), left, right));
    // Paints every fillable run of the next row in the span's direction that touches its x range,
    // and continues from each run that changed (or lies on an all-zero pattern row): onwards, and
    // backwards from the parts that reach beyond the span.
    while (!pending.empty()) {
        const Span span = pending.pop();
        const int next = span.y() + span.direction();
        if (next < 0 || next > lastRow) continue;
        std::uint8_t* const at = memory + rowOffsets[static_cast<std::size_t>(next)];
        const FillableRow row{at, border};
        const std::uint32_t onwards = Span::rowPart(next, span.direction());
        const std::uint32_t backwards = onwards ^ Span::downwards;
        const int x1 = span.x1();
        const int x2 = span.x2();
        // A span that went straight on and is again a whole run here, bordered at both ends (a
        // corridor): the runs found, and so the spans queued, are known without searching the
        // row, and the next span's columns do not wait on this row's pixels.
        if (span.goesStraight() && row.isExactRun(x1, x2)) {
            if (paint(next, at, x1, x2) || zeroRow(next)) queue(Span(onwards | Span::straight, x1, x2));
            continue;
        }
        int from = x1;
        while (from <= x2) {
            const auto [runLeft, runRight] = row.firstRun(from, x2);
            if (runLeft < 0) break;
            if (paint(next, at, runLeft, runRight) || zeroRow(next)) {
                queue(Span(runLeft == x1 && runRight == x2 ? onwards | Span::straight : onwards, runLeft, runRight));
                if (runLeft < x1) queue(Span(backwards, runLeft, x1 - 1));
                if (runRight > x2) queue(Span(backwards, x2 + 1, runRight));
            }
            from = runRight + 2;
        }
    }
}

}  // namespace

void fillByColour(ScreenPoint seed, int colour)
{
    // The border is the fill colour itself: a white fill spreads over black pixels and back.
    const std::uint8_t solid = solidPattern(colour);
    fillFrom<Paint::ByColour>(seed.x, seed.y, colour != 0 ? allPixels : 0, std::span<const std::uint8_t>(&solid, 1));
}

void fillByTile(ScreenPoint seed, std::span<const std::uint8_t> pattern)
{
    if (pattern.empty() || pattern.size() > 64) raiseError(5);
    fillFrom<Paint::ByTile>(seed.x, seed.y, allPixels, pattern);
}

void setFillSpanCapacity(std::size_t spans) { spanCapacity = spans; }

void resetFloodFill()
{
    spanCapacity = defaultFillSpanCapacity;
    spanStorage = {};
}
