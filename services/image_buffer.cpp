#include "services/image_buffer.h"

#include <algorithm>
#include <cstring>

#include "services/display_memory.h"
#include "services/error.h"
#include "services/raster_screen.h"

namespace {

constexpr int headerBytes = 4;
constexpr long long largestSide = 0xFFFF;

std::size_t imageMemoryBudget = defaultImageMemoryBudget;
std::size_t imageMemoryUsed = 0;

// Screen byte `index` of a row, 0 beyond its 80 bytes.
std::uint8_t screenByteOrZero(const std::uint8_t* row, long long index)
{
    return index >= 0 && index < bytesPerRow ? row[index] : 0;
}

// Packs pixels left .. left + width - 1 of row y into rowBytes bytes, the leftmost in bit 7.
// Pixels off the screen are captured as 0; the bits after the last pixel are cleared.
void captureRow(std::uint8_t* out, long long left, long long width, int rowBytes, long long y)
{
    if (y < 0 || y >= screenHeight) {
        std::memset(out, 0, static_cast<std::size_t>(rowBytes));
        return;
    }
    const std::uint8_t* row = displayMemory().data() + rowOffset(static_cast<int>(y));
    const long long right = left + width - 1;
    const int shift = static_cast<int>(left & 7);
    if (left >= 0 && right < screenWidth) {
        const int first = static_cast<int>(left >> 3);
        if (shift == 0) {
            std::memcpy(out, row + first, static_cast<std::size_t>(rowBytes));
        } else {
            for (int k = 0; k < rowBytes - 1; ++k) {
                out[k] = static_cast<std::uint8_t>((row[first + k] << shift) | (row[first + k + 1] >> (8 - shift)));
            }
            const int k = rowBytes - 1;
            out[k] = static_cast<std::uint8_t>((row[first + k] << shift) |
                                               (screenByteOrZero(row, first + k + 1) >> (8 - shift)));
        }
    } else {
        const long long first = left >> 3;
        for (int k = 0; k < rowBytes; ++k) {
            const int high = screenByteOrZero(row, first + k) << shift;
            const int low = shift == 0 ? 0 : screenByteOrZero(row, first + k + 1) >> (8 - shift);
            out[k] = static_cast<std::uint8_t>(high | low);
        }
    }
    out[rowBytes - 1] &= byteMask(0, static_cast<int>((width - 1) & 7));
}

template <PutAction action>
std::uint8_t combine(std::uint8_t screen, std::uint8_t image)
{
    switch (action) {
    case PutAction::Or: return static_cast<std::uint8_t>(screen | image);
    case PutAction::And: return static_cast<std::uint8_t>(screen & image);
    case PutAction::InvertedCopy: return static_cast<std::uint8_t>(~image);
    case PutAction::Copy: return image;
    case PutAction::Xor: return static_cast<std::uint8_t>(screen ^ image);
    }
    return screen;
}

template <PutAction action>
void combineMasked(std::uint8_t& screen, std::uint8_t image, std::uint8_t mask)
{
    screen = static_cast<std::uint8_t>((screen & ~mask) | (combine<action>(screen, image) & mask));
}

// Combines one stored row of `width` pixels with the screen row from pixel x on; the image's
// bytes are shifted into place and the partial screen bytes at both ends are masked.
template <PutAction action>
void putRow(std::uint8_t* row, int x, int width, const std::uint8_t* image, int rowBytes)
{
    const int shift = x & 7;
    const int first = x >> 3;
    const int last = (x + width - 1) >> 3;
    const int count = last - first + 1;
    std::uint8_t* out = row + first;
    // Screen byte i takes the low bits of image byte i - 1 and the high bits of image byte i.
    auto shifted = [&](int i) -> std::uint8_t {
        if (shift == 0) return image[i];
        const int high = i > 0 ? image[i - 1] << (8 - shift) : 0;
        const int low = i < rowBytes ? image[i] >> shift : 0;
        return static_cast<std::uint8_t>(high | low);
    };
    const std::uint8_t leftMask = byteMask(shift, 7);
    const std::uint8_t rightMask = byteMask(0, (x + width - 1) & 7);
    if (count == 1) {
        combineMasked<action>(out[0], shifted(0), static_cast<std::uint8_t>(leftMask & rightMask));
        return;
    }
    combineMasked<action>(out[0], shifted(0), leftMask);
    if (shift == 0) {
        if constexpr (action == PutAction::Copy) {
            std::memcpy(out + 1, image + 1, static_cast<std::size_t>(count - 2));
        } else {
            for (int i = 1; i < count - 1; ++i) out[i] = combine<action>(out[i], image[i]);
        }
    } else {
        for (int i = 1; i < count - 1; ++i) {
            const auto value = static_cast<std::uint8_t>((image[i - 1] << (8 - shift)) | (image[i] >> shift));
            out[i] = combine<action>(out[i], value);
        }
    }
    combineMasked<action>(out[count - 1], shifted(count - 1), rightMask);
}

template <PutAction action>
void putRows(int x, int y, int width, int height, const std::uint8_t* image, int rowBytes)
{
    auto& memory = displayMemory();
    for (int r = 0; r < height; ++r) {
        putRow<action>(memory.data() + rowOffset(y + r), x, width, image + static_cast<std::size_t>(r) * rowBytes,
                       rowBytes);
    }
}

int headerWord(const std::uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

}  // namespace

ImageBuffer::~ImageBuffer()
{
    if (hasStorage_) imageMemoryUsed -= bytes_.size();
}

void dimensionBuffer(ImageBuffer& buffer, int capacityWords)
{
    if (buffer.hasStorage_) raiseError(10);
    if (capacityWords < 0) raiseError(5);
    const std::size_t bytes = static_cast<std::size_t>(capacityWords) * 2;
    if (bytes > imageMemoryBudget || imageMemoryUsed > imageMemoryBudget - bytes) raiseError(7);
    buffer.bytes_.assign(bytes, 0);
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
    imageMemoryUsed -= buffer.bytes_.size();
    buffer.bytes_.clear();
    buffer.bytes_.shrink_to_fit();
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
    for (long long r = 0; r < height; ++r) {
        captureRow(bytes + headerBytes + r * rowBytes, left, width, static_cast<int>(rowBytes), top + r);
    }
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
    const std::uint8_t* image = bytes + headerBytes;
    switch (action) {
    case PutAction::Or: putRows<PutAction::Or>(x, y, width, height, image, rowBytes); return;
    case PutAction::And: putRows<PutAction::And>(x, y, width, height, image, rowBytes); return;
    case PutAction::InvertedCopy: putRows<PutAction::InvertedCopy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Copy: putRows<PutAction::Copy>(x, y, width, height, image, rowBytes); return;
    case PutAction::Xor: putRows<PutAction::Xor>(x, y, width, height, image, rowBytes); return;
    }
    raiseError(5);
}
