#include "files/frame_writer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "files/png_image.h"

namespace {

constexpr std::uint64_t longestDelay = 65535;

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

FrameWriter::FrameWriter(int scale, GifWriter::Sink sink)
    : scale_(scale), gif_(screenWidth * scale, viewHeight * scale, std::move(sink))
{
}

void FrameWriter::finish() { gif_.finish(); }

void FrameWriter::add(const ScreenArea& area, std::uint64_t delayHundredths)
{
    const int scale = scale_;
    const int top = firstViewRowOf(area.top);
    const int bottom = area.bottom == screenHeight - 1 ? viewHeight : firstViewRowOf(area.bottom + 1);
    const GifWriter::Rectangle rectangle{area.left * scale, top * scale, (area.right - area.left + 1) * scale,
                                         (bottom - top) * scale};
    // The area's columns are whole bytes; each byte of a row becomes 8 x scale pixels, all of
    // them unchanged where the byte is as the GIF shows it already.
    const int firstByte = area.left / 8;
    const int byteCount = (area.right - area.left + 1) / 8;
    const bool whole = added_ == 0;
    const DisplayMemory& screen = screens_[added_ % 2];
    const DisplayMemory& shown = screens_[(added_ + 1) % 2];
    const std::array<std::uint64_t, 256>& pixelsOf = pixelsOfByte();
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
        const std::uint8_t* source = screen.data() + offset;
        const std::uint8_t* before = shown.data() + offset;
        std::uint8_t* out = row.data();
        for (int i = 0; i < byteCount; ++i) {
            const std::uint64_t pixels = !whole && source[i] == before[i] ? unchangedPixels : pixelsOf[source[i]];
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
        left -= delay;
    } while (left > 0);
    ++added_;
}
