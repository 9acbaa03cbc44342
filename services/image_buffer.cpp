#include "services/image_buffer.h"

#include <algorithm>
#include <cstring>

#include "base/display_memory.h"
#include "base/error.h"
#include "services/image_rows.h"
#include "services/raster_screen.h"

namespace {

constexpr int headerBytes = 4;
constexpr std::size_t cacheLine = 64;
// Puts may read up to eight bytes past the image's end.
constexpr std::size_t readSlackBytes = 8;
constexpr long long largestSide = 0xFFFF;

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetServices
std::size_t imageMemoryBudget = defaultImageMemoryBudget;
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: the live buffers count themselves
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
    const std::uint8_t* row = displayMemoryForReading().data() + rowOffset(static_cast<int>(y));
    const long long first = left >> 3;
    const int shift = static_cast<int>(left & 7);
    for (int k = 0; k < rowBytes; ++k) {
        const int high = screenByteOrZero(row, first + k) << shift;
        const int low = shift == 0 ? 0 : screenByteOrZero(row, first + k + 1) >> (8 - shift);
        out[k] = static_cast<std::uint8_t>(high | low);
    }
    if ((width & 7) != 0) out[rowBytes - 1] &= byteMask(0, static_cast<int>((width - 1) & 7));
}

void captureRows(std::uint8_t* rows, long long left, long long top, long long width, long long height, int rowBytes)
{
    if (left >= 0 && left + width <= screenWidth && top >= 0 && top + height <= screenHeight) {
        const ScreenRect area{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width - 1),
                              static_cast<int>(top + height - 1)};
        captureFastRows(rows, area, rowBytes);
        return;
    }
    for (long long r = 0; r < height; ++r) captureRowBeyondScreen(rows + r * rowBytes, left, width, rowBytes, top + r);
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

void getImage(ScreenRect area, ImageBuffer& buffer)
{
    const long long left = std::min(area.left, area.right);
    const long long top = std::min(area.top, area.bottom);
    const long long width = static_cast<long long>(std::max(area.left, area.right)) - left + 1;
    const long long height = static_cast<long long>(std::max(area.top, area.bottom)) - top + 1;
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

void putImage(ScreenPoint at, const ImageBuffer& buffer, PutAction action)
{
    const int x = at.x;
    const int y = at.y;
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
    putFastRows(action, {x, y, x + width - 1, y + height - 1}, bytes + headerBytes, rowBytes);
}
