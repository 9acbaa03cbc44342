// Image buffers: screen rectangles held aside, with capacities counted in 16-bit words. A capture
// stores width (bits) and height as little-endian words, then the rows MSB first, each padded
// to a whole byte with zero bits. Errors: 5 for a capture that does not fit, a put that would
// leave the screen or whose header names no image within the buffer, 7 when the image memory
// budget is exhausted, 10 for a buffer dimensioned twice.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/screen_geometry.h"
#include "services/put_action.h"

class ImageBuffer {
public:
    ImageBuffer() = default;
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
    ~ImageBuffer();

    bool hasStorage() const { return hasStorage_; }
    int capacityWords() const { return static_cast<int>(capacityBytes_ / 2); }
    std::uint8_t* bytes() { return bytes_; }
    const std::uint8_t* bytes() const { return bytes_; }

private:
    friend void dimensionBuffer(ImageBuffer& buffer, int capacityWords);
    friend void eraseBuffer(ImageBuffer& buffer);
    std::vector<std::uint8_t> storage_;  // the capacity, placed so that the rows start a cache line
    std::uint8_t* bytes_ = nullptr;
    std::size_t capacityBytes_ = 0;
    bool hasStorage_ = false;
};

void dimensionBuffer(ImageBuffer& buffer, int capacityWords);
void redimensionBuffer(ImageBuffer& buffer, int capacityWords);
void eraseBuffer(ImageBuffer& buffer);

// Captures the area, off-screen pixels as 0; puts the image with its top-left pixel at `at`.
void getImage(ScreenRect area, ImageBuffer& buffer);
void putImage(ScreenPoint at, const ImageBuffer& buffer, PutAction action);

// Bytes of image-buffer storage that may exist at once; large enough for every buffer the
// program creates. Tests lower it to provoke error 7.
inline constexpr std::size_t defaultImageMemoryBudget = 256 * 1024;
void setImageMemoryBudget(std::size_t bytes);
std::size_t imageMemoryInUse();
