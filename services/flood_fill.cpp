#include "services/flood_fill.h"

#include <bit>
#include <unordered_set>
#include <vector>

#include "services/display_memory.h"
#include "services/error.h"
#include "services/raster_screen.h"

namespace {

constexpr int up = -1;
constexpr int down = 1;

struct Span {
    std::int16_t y;
    std::int16_t x1;
    std::int16_t x2;
    std::int16_t direction;
};

Span spanOf(int y, int x1, int x2, int direction)
{
    return {static_cast<std::int16_t>(y), static_cast<std::int16_t>(x1), static_cast<std::int16_t>(x2),
            static_cast<std::int16_t>(direction)};
}

enum class Paint { ByColour, ByTile };

std::size_t spanCapacity = defaultFillSpanCapacity;

// The pending spans, first in first out, in a ring that never grows past spanCapacity.
class SpanStore {
public:
    void reset()
    {
        ring_.resize(spanCapacity);
        head_ = 0;
        tail_ = 0;
        size_ = 0;
    }
    bool empty() const { return size_ == 0; }
    void push(const Span& span)
    {
        if (size_ == ring_.size()) raiseError(7);
        ring_[tail_] = span;
        if (++tail_ == ring_.size()) tail_ = 0;
        ++size_;
    }
    Span pop()
    {
        const Span span = ring_[head_];
        if (++head_ == ring_.size()) head_ = 0;
        --size_;
        return span;
    }

private:
    std::vector<Span> ring_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    std::size_t size_ = 0;
};

SpanStore pendingSpans;

// One fill: which pixels may be filled (those whose bit differs from the border's), what each
// row is painted with, and the spans queued on rows whose pattern is all zero. Such rows never
// change, so a span queued there again would find the same runs and queue the same spans as
// before: skipping it changes nothing painted and ends the loops that would circle a hole.
template <Paint kind>
class Fill {
public:
    Fill(std::uint8_t border, std::span<const std::uint8_t> pattern)
        : border_(border), pattern_(pattern), memory_(displayMemory().data())
    {
    }

    void run(int x, int y)
    {
        if (x < 0 || x > lastColumn || y < 0 || y > lastRow) return;
        const std::uint8_t* row = rowAt(y);
        if (((fillable(row[x >> 3]) >> (7 - (x & 7))) & 1) == 0) return;
        const int left = extendLeft(row, x);
        const int right = extendRight(row, x);
        paint(y, left, right);
        pendingSpans.reset();
        queue(spanOf(y, left, right, up));
        queue(spanOf(y, left, right, down));
        while (!pendingSpans.empty()) continueSpan(pendingSpans.pop());
    }

private:
    std::uint8_t* rowAt(int y) const { return memory_ + rowOffset(y); }
    std::uint8_t fillable(std::uint8_t screen) const { return static_cast<std::uint8_t>(screen ^ border_); }
    std::uint8_t patternRow(int y) const
    {
        return byTile ? pattern_[static_cast<std::size_t>(y) % pattern_.size()] : pattern_[0];
    }
    bool zeroRow(int y) const { return byTile && patternRow(y) == 0; }

    // The leftmost pixel of the fillable run through x.
    int extendLeft(const std::uint8_t* row, int x) const
    {
        int index = x >> 3;
        const int offset = x & 7;
        const auto here = static_cast<std::uint8_t>(fillable(row[index]) >> (7 - offset));
        const int ones = std::countr_one(here);
        if (ones <= offset) return x - ones + 1;
        while (index > 0 && fillable(row[index - 1]) == 0xFF) --index;
        if (index == 0) return 0;
        return index * 8 - std::countr_one(fillable(row[index - 1]));
    }

    // The rightmost pixel of the fillable run through x.
    int extendRight(const std::uint8_t* row, int x) const
    {
        int index = x >> 3;
        const int offset = x & 7;
        const auto here = static_cast<std::uint8_t>(fillable(row[index]) << offset);
        const int ones = std::countl_one(here);
        if (ones < 8 - offset) return x + ones - 1;
        while (index < bytesPerRow - 1 && fillable(row[index + 1]) == 0xFF) ++index;
        if (index == bytesPerRow - 1) return lastColumn;
        return (index + 1) * 8 + std::countl_one(fillable(row[index + 1])) - 1;
    }

    // The first fillable pixel in from .. to, or -1.
    int nextFillable(const std::uint8_t* row, int from, int to) const
    {
        int index = from >> 3;
        auto bits = static_cast<std::uint8_t>(fillable(row[index]) & byteMask(from & 7, 7));
        const int lastIndex = to >> 3;
        while (bits == 0) {
            if (++index > lastIndex) return -1;
            bits = fillable(row[index]);
        }
        const int x = index * 8 + std::countl_zero(bits);
        return x <= to ? x : -1;
    }

    // Paints the run and tells whether any of its pixels changed. A colour fill changes every
    // pixel it reaches; a tile fill those under white pattern bits, as every pixel of a run is black.
    bool paint(int y, int left, int right)
    {
        const std::uint8_t pattern = patternRow(y);
        paintSpan(left, right, y, pattern);
        if (!byTile) return true;
        if (right - left >= 7) return pattern != 0;
        const int first = left >> 3;
        const int last = right >> 3;
        if (first == last) return (pattern & byteMask(left & 7, right & 7)) != 0;
        return (pattern & (byteMask(left & 7, 7) | byteMask(0, right & 7))) != 0;
    }

    void queue(const Span& span)
    {
        if (zeroRow(span.y)) {
            const auto key = (static_cast<std::uint64_t>(span.y) << 32) | (static_cast<std::uint64_t>(span.x1) << 20) |
                             (static_cast<std::uint64_t>(span.x2) << 4) | (span.direction == up ? 1u : 0u);
            if (!continuedOnZeroRows_.insert(key).second) return;
        }
        pendingSpans.push(span);
    }

    // Paints every fillable run of the next row in the span's direction that touches its x range,
    // and continues from each run that changed (or lies on an all-zero pattern row): onwards, and
    // backwards from the parts that reach beyond the span.
    void continueSpan(const Span& span)
    {
        const int y = span.y + span.direction;
        if (y < 0 || y > lastRow) return;
        const std::uint8_t* row = rowAt(y);
        int x = span.x1;
        while (x <= span.x2) {
            const int start = nextFillable(row, x, span.x2);
            if (start < 0) return;
            const int left = start == span.x1 ? extendLeft(row, start) : start;
            const int right = extendRight(row, start);
            if (paint(y, left, right) || zeroRow(y)) {
                queue(spanOf(y, left, right, span.direction));
                if (left < span.x1) queue(spanOf(y, left, span.x1 - 1, -span.direction));
                if (right > span.x2) queue(spanOf(y, span.x2 + 1, right, -span.direction));
            }
            x = right + 2;
        }
    }

    static constexpr bool byTile = kind == Paint::ByTile;
    std::uint8_t border_;  // the border colour in every bit
    std::span<const std::uint8_t> pattern_;
    std::uint8_t* memory_;
    std::unordered_set<std::uint64_t> continuedOnZeroRows_;
};

}  // namespace

void fillByColour(int x, int y, int colour)
{
    // The border is the fill colour itself: a white fill spreads over black pixels and back.
    const std::uint8_t solid = solidPattern(colour);
    Fill<Paint::ByColour>(solid, std::span<const std::uint8_t>(&solid, 1)).run(x, y);
}

void fillByTile(int x, int y, std::span<const std::uint8_t> pattern)
{
    if (pattern.empty() || pattern.size() > 64) raiseError(5);
    Fill<Paint::ByTile>(0xFF, pattern).run(x, y);
}

void setFillSpanCapacity(std::size_t spans) { spanCapacity = spans; }
