#include "files/timelapse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace {

constexpr std::uint64_t eventsPerSecond = 60;

// The first and the last of a word's eight bytes, in memory order, that are not zero.
int firstByteSet(std::uint64_t word)
{
    return (std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word)) / 8;
}
int lastByteSet(std::uint64_t word)
{
    return 7 - (std::endian::native == std::endian::little ? std::countl_zero(word) : std::countr_zero(word)) / 8;
}

// Two words, which the machine compares at once where it can.
using WordPair = std::uint64_t __attribute__((vector_size(16)));

// The difference of the eight bytes of two screens at `offset`.
std::uint64_t wordDifference(const DisplayMemory& a, const DisplayMemory& b, int offset)
{
    std::uint64_t wordA = 0;
    std::uint64_t wordB = 0;
    std::memcpy(&wordA, a.data() + offset, 8);
    std::memcpy(&wordB, b.data() + offset, 8);
    return wordA ^ wordB;
}

// Whether the 16 bytes of two screens at `offset` differ, as the difference of their words.
WordPair pairDifference(const DisplayMemory& a, const DisplayMemory& b, int offset)
{
    WordPair wordsA{};
    WordPair wordsB{};
    std::memcpy(&wordsA, a.data() + offset, 16);
    std::memcpy(&wordsB, b.data() + offset, 16);
    return wordsA ^ wordsB;
}

// Whether the 64 bytes of two screens at `offset` differ.
bool blockDiffers(const DisplayMemory& a, const DisplayMemory& b, int offset)
{
    const WordPair any = pairDifference(a, b, offset) | pairDifference(a, b, offset + 16) |
                         pairDifference(a, b, offset + 32) | pairDifference(a, b, offset + 48);
    return (any[0] | any[1]) != 0;
}

constexpr int rowsPerBank = screenHeight / 2;
constexpr int shownBankBytes = rowsPerBank * bytesPerRow;
static_assert(shownBankBytes % 64 == 0);

// The rows and byte columns where two screens differ, in screen pixels. Each bank's rows lie one
// after the other: the first and the last rows that can differ are found 64 bytes at a time from
// either end, and only the rows between are compared a row at a time, a word at a time; in a row
// that differs, its first and last differing bytes are found from the lowest and highest bytes of
// the words' difference that are not zero.
std::optional<ScreenArea> changedArea(const DisplayMemory& before, const DisplayMemory& after)
{
    constexpr int lastWord = bytesPerRow - 8;
    std::optional<ScreenArea> area;
    for (int bank = 0; bank < 2; ++bank) {
        const int start = bank * bankBytes;
        int from = 0;
        while (from < shownBankBytes && !blockDiffers(before, after, start + from)) from += 64;
        if (from == shownBankBytes) continue;
        int to = shownBankBytes;
        while (!blockDiffers(before, after, start + to - 64)) to -= 64;
        for (int bankRow = from / bytesPerRow; bankRow * bytesPerRow < to; ++bankRow) {
            const int row = start + bankRow * bytesPerRow;
            WordPair any{};
            for (int k = 0; k < bytesPerRow; k += 16) any |= pairDifference(before, after, row + k);
            if ((any[0] | any[1]) == 0) continue;
            int first = 0;
            while (wordDifference(before, after, row + first) == 0) first += 8;
            first += firstByteSet(wordDifference(before, after, row + first));
            int last = lastWord;
            while (wordDifference(before, after, row + last) == 0) last -= 8;
            last += lastByteSet(wordDifference(before, after, row + last));
            const int y = 2 * bankRow + bank;
            if (!area) area = ScreenArea{first * 8, y, last * 8 + 7, y};
            area->left = std::min(area->left, first * 8);
            area->right = std::max(area->right, last * 8 + 7);
            area->top = std::min(area->top, y);
            area->bottom = std::max(area->bottom, y);
        }
    }
    return area;
}

}  // namespace

Timelapse::Timelapse(const TimelapseSettings& settings, GifWriter::Sink sink)
    : settings_(settings), frames_(settings.scale, std::move(sink))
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
    if (!due(eventsTaken)) return;
    take(screen);
    // The samples due with it are the same screen.
    while (due(eventsTaken)) {
        ++nextSample_;
        nextSampleEvents_ = eventsAtSample(nextSample_);
    }
}

void Timelapse::take(const DisplayMemory& screen)
{
    const std::uint64_t sample = nextSample_++;
    nextSampleEvents_ = eventsAtSample(nextSample_);
    ScreenArea area{0, 0, screenWidth - 1, screenHeight - 1};
    if (anyPending_) {
        const std::optional<ScreenArea> changed = changedArea(frames_.next(), screen);
        if (!changed) return;
        frames_.add(pendingArea_, hundredthsAtSample(sample) - hundredthsAtSample(pendingSample_));
        area = *changed;
    }
    // The next frame is the pending one where they do not differ.
    const int firstByte = area.left / 8;
    const int byteCount = (area.right - area.left + 1) / 8;
    for (int row = area.top; row <= area.bottom; ++row) {
        std::memcpy(frames_.next().data() + rowOffset(row) + firstByte, screen.data() + rowOffset(row) + firstByte,
                    byteCount);
    }
    pendingArea_ = area;
    pendingSample_ = sample;
    anyPending_ = true;
}

void Timelapse::finish(const DisplayMemory& screen)
{
    take(screen);
    frames_.add(pendingArea_, lastFrameHundredths);
    frames_.finish();
}
