#include "hosts/screen/frame_painter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Frames of more than this many bytes are written past the caches: they would not stay there
// anyway, and the processor need not first read each line it writes.
constexpr std::size_t streamedFrameBytes = std::size_t{16} << 20;

// A row of output pixels, from its own 16-byte boundary on in streaming stores where the
// processor has them.
void copyRow(std::uint32_t* out, const std::uint32_t* row, std::size_t pixels, [[maybe_unused]] bool streamed)
{
#if defined(__SSE2__)
    if (streamed) {
        std::size_t x = 0;
        for (; x < pixels && reinterpret_cast<std::uintptr_t>(out + x) % 16 != 0; ++x) out[x] = row[x];
        for (; x + 4 <= pixels; x += 4) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
        }
        for (; x < pixels; ++x) out[x] = row[x];
        return;
    }
#endif
    std::memcpy(out, row, pixels * sizeof(std::uint32_t));
}

}  // namespace

FramePainter::FramePainter(std::uint32_t black, std::uint32_t white)
{
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit) bytePixels_[byte][bit] = (byte & (0x80 >> bit)) ? white : black;
}

void FramePainter::fitColumns(int width)
{
    if (static_cast<int>(columnOf_.size()) == width) return;
    columnOf_.resize(width);
    for (int x = 0; x < width; ++x) columnOf_[x] = static_cast<int>(static_cast<long long>(x) * screenWidth / width);
    // Output column x shows screen column x * 640 / width: when width / 80 is a whole number, the
    // columns of every screen byte follow the pattern of the first byte's.
    byteWidth_ = width % (4 * bytesPerRow) == 0 ? width / bytesPerRow : 0;
    byteBlocks_.resize(static_cast<std::size_t>(256) * byteWidth_);
    for (int byte = 0; byte < 256; ++byte)
        for (int x = 0; x < byteWidth_; ++x) byteBlocks_[byte * byteWidth_ + x] = bytePixels_[byte][columnOf_[x]];
}

void FramePainter::widenRow(const DisplayMemory& memory, int row, std::uint32_t* out)
{
    const std::uint8_t* bytes = memory.data() + rowOffset(row);
    if (byteWidth_ != 0) {
        // Four pixels at a time, the width being a multiple of four; in locals, as the pixels
        // written could otherwise alias the members.
        const int width = byteWidth_;
        const std::uint32_t* const blocks = byteBlocks_.data();
        for (int i = 0; i < bytesPerRow; ++i, out += width) {
            const std::uint32_t* block = blocks + bytes[i] * width;
            for (int x = 0; x < width; x += 4) std::memcpy(out + x, block + x, 4 * sizeof(std::uint32_t));
        }
        return;
    }
    for (int i = 0; i < bytesPerRow; ++i) std::memcpy(&screenRow_[8 * i], bytePixels_[bytes[i]].data(), 32);
    for (std::size_t x = 0; x < columnOf_.size(); ++x) out[x] = screenRow_[columnOf_[x]];
}

void FramePainter::paint(const DisplayMemory& memory, const ScreenLayout& layout, std::uint32_t* pixels, int pitch,
                         int firstRow, int lastRow)
{
    if (layout.width <= 0 || layout.height <= 0) return;
    fitColumns(layout.width);
    const ScreenLayout band = outputAreaOf(layout, {0, firstRow, screenWidth - 1, lastRow});
    // The first output row of each screen row is widened in place, the others copied from it.
    const bool streamed =
        static_cast<std::size_t>(band.height) * columnOf_.size() * sizeof(std::uint32_t) > streamedFrameBytes;
    int widenedRow = -1;
    const std::uint32_t* widened = nullptr;
    for (int y = band.top; y < band.top + band.height; ++y) {
        const int row = screenRowAt(layout, y);
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y) * pitch + layout.left;
        if (row != widenedRow) {
            widenRow(memory, widenedRow = row, out);
            widened = out;
        } else {
            copyRow(out, widened, columnOf_.size(), streamed);
        }
    }
#if defined(__SSE2__)
    if (streamed) _mm_sfence();
#endif
}

std::optional<ScreenRect> changedArea(const DisplayMemory& now, const DisplayMemory& before)
{
    std::optional<ScreenRect> area;
    for (int row = 0; row < screenHeight; ++row) {
        const std::uint8_t* a = now.data() + rowOffset(row);
        const std::uint8_t* b = before.data() + rowOffset(row);
        if (std::memcmp(a, b, bytesPerRow) == 0) continue;
        int first = 0, last = bytesPerRow - 1;
        while (a[first] == b[first]) ++first;
        while (a[last] == b[last]) --last;
        if (!area) area = ScreenRect{8 * first, row, 8 * last + 7, row};
        area->left = std::min(area->left, 8 * first);
        area->right = std::max(area->right, 8 * last + 7);
        area->bottom = row;
    }
    return area;
}
