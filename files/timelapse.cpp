#include "files/timelapse.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "files/png_image.h"

namespace {

constexpr std::uint64_t eventsPerSecond = 60;
constexpr std::uint64_t longestDelay = 65535;

struct ScreenArea {
    int left;
    int top;
    int right;  // inclusive
    int bottom;
};

// The rows and byte columns where two screens differ, in screen pixels.
std::optional<ScreenArea> changedArea(const DisplayMemory& before, const DisplayMemory& after)
{
    std::optional<ScreenArea> area;
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* a = before.data() + rowOffset(y);
        const std::uint8_t* b = after.data() + rowOffset(y);
        if (std::memcmp(a, b, bytesPerRow) == 0) continue;
        int first = 0;
        while (a[first] == b[first]) ++first;
        int last = bytesPerRow - 1;
        while (a[last] == b[last]) --last;
        if (!area) area = ScreenArea{first * 8, y, last * 8 + 7, y};
        area->left = std::min(area->left, first * 8);
        area->right = std::max(area->right, last * 8 + 7);
        area->bottom = y;
    }
    return area;
}

// The eight pixels (0 or 1, leftmost first) of each byte of display memory, in memory order.
const std::array<std::uint64_t, 256>& pixelsOfByte()
{
    static const std::array<std::uint64_t, 256> table = [] {
        std::array<std::uint64_t, 256> made{};
        for (int byte = 0; byte < 256; ++byte) {
            std::array<std::uint8_t, 8> pixels{};
            for (int bit = 0; bit < 8; ++bit) pixels[bit] = (byte >> (7 - bit)) & 1;
            std::memcpy(&made[byte], pixels.data(), 8);
        }
        return made;
    }();
    return table;
}

constexpr std::uint64_t unchangedPixels = 0x0101010101010101ULL * unchangedPixel;

// The first view row that shows screen row `row`.
int firstViewRowOf(int row)
{
    int viewRow = row * viewHeight / screenHeight;
    while (viewRow > 0 && screenRowOfViewRow(viewRow - 1) >= row) --viewRow;
    while (screenRowOfViewRow(viewRow) < row) ++viewRow;
    return viewRow;
}

}  // namespace

Timelapse::Timelapse(const TimelapseSettings& settings, GifWriter::Sink sink)
    : settings_(settings), gif_(screenWidth * settings.scale, viewHeight * settings.scale, std::move(sink))
{
}

std::uint64_t Timelapse::eventsAtSample(std::uint64_t sample) const
{
    const std::uint64_t per = eventsPerSecond * static_cast<std::uint64_t>(settings_.speed);
    const auto fps = static_cast<std::uint64_t>(settings_.framesPerSecond);
    return (sample * per + fps - 1) / fps;
}

std::uint64_t Timelapse::hundredthsAtSample(std::uint64_t sample) const
{
    const auto fps = static_cast<std::uint64_t>(settings_.framesPerSecond);
    return (sample * 100 + fps / 2) / fps;
}

void Timelapse::sample(std::uint64_t eventsTaken, const DisplayMemory& screen)
{
    while (due(eventsTaken)) take(nextSample_++, screen);
}

void Timelapse::take(std::uint64_t sample, const DisplayMemory& screen)
{
    if (anyPending_ && screen == pending_) return;
    if (anyPending_) writePending(hundredthsAtSample(sample) - hundredthsAtSample(pendingSample_));
    pending_ = screen;
    pendingSample_ = sample;
    anyPending_ = true;
}

void Timelapse::finish(const DisplayMemory& screen)
{
    take(nextSample_++, screen);
    writePending(lastFrameHundredths);
    gif_.finish();
}

void Timelapse::writePending(std::uint64_t delayHundredths)
{
    const std::optional<ScreenArea> changed =
        anyShown_ ? changedArea(shown_, pending_) : ScreenArea{0, 0, screenWidth - 1, screenHeight - 1};
    // Never empty: a pending frame differs from the one shown before it.
    const ScreenArea area = changed.value();
    const int scale = settings_.scale;
    const int top = firstViewRowOf(area.top);
    const int bottom = area.bottom == screenHeight - 1 ? viewHeight : firstViewRowOf(area.bottom + 1);
    const GifWriter::Rectangle rectangle{area.left * scale, top * scale, (area.right - area.left + 1) * scale,
                                         (bottom - top) * scale};
    // The area's columns are whole bytes; each byte of a row becomes 8 x scale pixels, all of
    // them unchanged where the byte is as the GIF shows it already.
    const int firstByte = area.left / 8;
    const int byteCount = (area.right - area.left + 1) / 8;
    const bool whole = !anyShown_;
    // A screen row shown on several view rows is made once and copied.
    int lastOffset = -1;
    const std::uint8_t* lastRow = nullptr;
    const auto rows = [&](int y, std::span<std::uint8_t> row) {
        const int offset = rowOffset(screenRowOfViewRow(top + y / scale)) + firstByte;
        if (offset == lastOffset) {
            std::memcpy(row.data(), lastRow, row.size());
            return;
        }
        lastOffset = offset;
        lastRow = row.data();
        const std::uint8_t* source = pending_.data() + offset;
        const std::uint8_t* before = shown_.data() + offset;
        std::uint8_t* out = row.data();
        for (int i = 0; i < byteCount; ++i) {
            const std::uint64_t pixels = !whole && source[i] == before[i] ? unchangedPixels : pixelsOfByte()[source[i]];
            if (scale == 1) {
                std::memcpy(out, &pixels, 8);
                out += 8;
            } else {
                for (int bit = 0; bit < 64; bit += 8) {
                    const auto pixel = static_cast<std::uint8_t>(pixels >> bit);
                    *out++ = pixel;
                    *out++ = pixel;
                }
            }
        }
    };
    std::uint64_t left = delayHundredths;
    do {
        const std::uint64_t delay = std::min(left, longestDelay);
        gif_.frame(rectangle, static_cast<int>(delay), rows);
        ++framesWritten_;
        left -= delay;
    } while (left > 0);
    shown_ = pending_;
    anyShown_ = true;
}
