#include "services/raster_screen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/display_memory.h"
#include "base/error.h"
#include "base/host.h"
#include "services/host_link.h"
#include "services/rounding.h"
#include "services/text_layer.h"

namespace {

bool onScreen(long long x, long long y) { return x >= 0 && x <= lastColumn && y >= 0 && y <= lastRow; }

// Unchecked: the caller has clipped the point.
void plot(int x, int y, int colour)
{
    auto& byte = displayMemory()[rowOffset(y) + (x >> 3)];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
    byte = colour != 0 ? (byte | bit) : (byte & ~bit);
}

// A parameter t = numerator / denominator along a line, denominator > 0. Both stay below 2^32 in
// size (the line's ends are ints), so the product of a numerator and a denominator fits in 64
// unsigned bits.
struct Fraction {
    long long numerator;
    long long denominator;
};

std::uint64_t magnitude(long long value)
{
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

int signOf(long long value) { return (value > 0) - (value < 0); }

bool less(const Fraction& a, const Fraction& b)
{
    const int sign = signOf(a.numerator);
    if (sign != signOf(b.numerator)) return sign < signOf(b.numerator);
    const std::uint64_t left = magnitude(a.numerator) * static_cast<std::uint64_t>(b.denominator);
    const std::uint64_t right = magnitude(b.numerator) * static_cast<std::uint64_t>(a.denominator);
    return sign > 0 ? left < right : right < left;
}

// distance * t to the nearest integer, an exact half going up, for 0 <= t <= 1.
long long partOf(long long distance, const Fraction& t)
{
    const std::uint64_t product = magnitude(distance) * static_cast<std::uint64_t>(t.numerator);
    const auto denominator = static_cast<std::uint64_t>(t.denominator);
    const std::uint64_t quotient = product / denominator;
    const std::uint64_t twiceRest = 2 * (product % denominator);
    // The result is at most |distance| in size, so it fits.
    if (distance >= 0) {
        const std::uint64_t rounded = quotient + (twiceRest >= denominator ? 1 : 0);
        return static_cast<long long>(rounded);
    }
    const std::uint64_t rounded = quotient + (twiceRest > denominator ? 1 : 0);
    return -static_cast<long long>(rounded);
}

// Shortens the line to the screen: each end point off the screen moves along the line to the edge
// it crosses, its other coordinate rounded to the nearest pixel. False when no part is on screen.
bool clipToScreen(long long& x1, long long& y1, long long& x2, long long& y2)
{
    if (onScreen(x1, y1) && onScreen(x2, y2)) return true;
    const long long dx = x2 - x1;
    const long long dy = y2 - y1;
    Fraction enter{0, 1};
    Fraction leave{1, 1};
    // Each edge as p * t <= q.
    const long long edges[4][2] = {{-dx, x1}, {dx, lastColumn - x1}, {-dy, y1}, {dy, lastRow - y1}};
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q < 0) return false;
        } else if (p < 0) {
            const Fraction t{-q, -p};
            if (less(enter, t)) enter = t;
        } else {
            const Fraction t{q, p};
            if (less(t, leave)) leave = t;
        }
    }
    if (less(leave, enter)) return false;
    const long long startX = x1;
    const long long startY = y1;
    auto pointAt = [&](const Fraction& t, long long& x, long long& y) {
        x = startX + partOf(dx, t);
        y = startY + partOf(dy, t);
    };
    if (enter.numerator != 0) pointAt(enter, x1, y1);
    if (leave.numerator != leave.denominator) pointAt(leave, x2, y2);
    return true;
}

void paintColumn(int x, int y1, int y2, int colour)
{
    if (y1 > y2) std::swap(y1, y2);
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
    auto& memory = displayMemory();
    for (int y = y1; y <= y2; ++y) {
        auto& byte = memory[rowOffset(y) + (x >> 3)];
        byte = colour != 0 ? (byte | bit) : (byte & ~bit);
    }
}

// Steps along the major axis, moving along the minor one once the exact line has passed a
// quarter of a pixel. The end points are on the screen.
void traceLine(int x1, int y1, int x2, int y2, int colour)
{
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 == y2) {
        paintSpan(x1, x2, y1, solidPattern(colour));
        return;
    }
    if (x1 == x2) {
        paintColumn(x1, y1, y2, colour);
        return;
    }
    const int dx = x2 - x1;
    const int stepY = y2 > y1 ? 1 : -1;
    const int absDy = std::abs(y2 - y1);
    const bool majorY = absDy >= dx;
    const int major = majorY ? absDy : dx;
    const int minor = majorY ? dx : absDy;
    int decision = 4 * minor - major;
    int x = x1;
    int y = y1;
    for (int j = 0; j <= major; ++j) {
        plot(x, y, colour);
        const bool alsoMinor = decision >= 0;
        decision += alsoMinor ? 4 * (minor - major) : 4 * minor;
        if (majorY) {
            y += stepY;
            if (alsoMinor) ++x;
        } else {
            ++x;
            if (alsoMinor) y += stepY;
        }
    }
}

// Vertical distances shrink by 107/256 so that circles look round on the tall pixels.
long long scaledVertical(long long v) { return (107 * v + 128) / 256; }

void plotClipped(long long x, long long y, int colour)
{
    if (onScreen(x, y)) plot(static_cast<int>(x), static_cast<int>(y), colour);
}

constexpr std::uint32_t randomStart = 0x50000;
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): reset by resetServices
std::uint32_t randomState = randomStart;
bool graphicsModeOn = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

void paintSpan(int x1, int x2, int y, std::uint8_t pattern)
{
    if (y < 0 || y > lastRow) return;
    if (x1 > x2) std::swap(x1, x2);
    if (x2 < 0 || x1 > lastColumn) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, lastColumn);
    std::uint8_t* row = displayMemory().data() + rowOffset(y);
    const int first = x1 >> 3;
    const int last = x2 >> 3;
    if (first == last) {
        const std::uint8_t mask = byteMask(x1 & 7, x2 & 7);
        row[first] = static_cast<std::uint8_t>((row[first] & ~mask) | (pattern & mask));
        return;
    }
    const std::uint8_t leftMask = byteMask(x1 & 7, 7);
    const std::uint8_t rightMask = byteMask(0, x2 & 7);
    row[first] = static_cast<std::uint8_t>((row[first] & ~leftMask) | (pattern & leftMask));
    std::memset(row + first + 1, pattern, static_cast<std::size_t>(last - first - 1));
    row[last] = static_cast<std::uint8_t>((row[last] & ~rightMask) | (pattern & rightMask));
}

void drawLine(ScreenPoint from, ScreenPoint to, int colour)
{
    long long ax = from.x, ay = from.y, bx = to.x, by = to.y;
    if (!clipToScreen(ax, ay, bx, by)) return;
    traceLine(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by), colour);
}

void drawBox(ScreenRect box, int colour)
{
    drawLine({box.left, box.top}, {box.right, box.top}, colour);
    drawLine({box.left, box.bottom}, {box.right, box.bottom}, colour);
    drawLine({box.left, box.top}, {box.left, box.bottom}, colour);
    drawLine({box.right, box.top}, {box.right, box.bottom}, colour);
}

void fillBox(ScreenRect box, int colour)
{
    const int top = std::max(std::min(box.top, box.bottom), 0);
    const int bottom = std::min(std::max(box.top, box.bottom), lastRow);
    // Ints of their own, which the byte stores of the spans cannot alias: the loop keeps them in
    // registers and is specialised once, as it would not be for the fields of box.
    const int left = box.left;
    const int right = box.right;
    for (int y = top; y <= bottom; ++y) paintSpan(left, right, y, solidPattern(colour));
}

void setPixel(ScreenPoint at, int colour)
{
    if (onScreen(at.x, at.y)) plot(at.x, at.y, colour);
}

int readPixel(ScreenPoint at)
{
    if (!onScreen(at.x, at.y)) return -1;
    return (displayMemoryForReading()[rowOffset(at.y) + (at.x >> 3)] >> (7 - (at.x & 7))) & 1;
}

void drawCircle(ScreenPoint centre, float radius, int colour)
{
    const int cx = centre.x;
    const int cy = centre.y;
    if (std::isnan(radius)) raiseError(5);
    const int r = roundHalfEven(radius);
    if (r < 0) raiseError(5);
    if (r >= 32768) raiseError(6);
    long long x = 0;
    long long y = r;
    long long d = 1 - r;
    for (;;) {
        const long long sx = scaledVertical(x);
        const long long sy = scaledVertical(y);
        for (const long long h : {x, -x}) {
            plotClipped(cx + h, cy + sy, colour);
            plotClipped(cx + h, cy - sy, colour);
        }
        for (const long long h : {y, -y}) {
            plotClipped(cx + h, cy + sx, colour);
            plotClipped(cx + h, cy - sx, colour);
        }
        if (x >= y) break;
        if (d >= 0) {
            d += 2 * (x - y) + 5;
            --y;
        } else {
            d += 2 * x + 3;
        }
        ++x;
    }
}

float randomUnit()
{
    randomState = (randomState * 16598013u + 12820163u) & 0xFFFFFFu;
    return static_cast<float>(randomState) / 16777216.0f;
}

void restartRandomSequence() { randomState = randomStart; }

void enterGraphicsMode()
{
    displayMemory().fill(0);
    homeTextCursor();
    host().enterGraphics(displayMemoryForReading());
    graphicsModeOn = true;
}

void leaveGraphicsMode()
{
    graphicsModeOn = false;
    host().leaveGraphics();
}

bool inGraphicsMode() { return graphicsModeOn; }

void forgetGraphicsMode() { graphicsModeOn = false; }
