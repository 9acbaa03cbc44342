// The frames of a timelapse written as the GIF of the square-pixel view (640 x 480 at scale 1,
// 1280 x 960 at scale 2): each a screen, the area where it differs from the frame before, and its
// delay in hundredths of a second. Two screens are kept, the next frame's and the one before it,
// which swap places as a frame is added, so that a screen is copied only once.
#pragma once
#include <array>
#include <cstdint>

#include "base/display_memory.h"
#include "files/gif_writer.h"

// Rows and byte columns of the screen, in screen pixels, right and bottom included.
struct ScreenArea {
    int left;
    int top;
    int right;
    int bottom;
};

class FrameWriter {
public:
    // Writes the header.
    FrameWriter(int scale, GifWriter::Sink sink);

    // The screen of the next frame, to be filled before the frame is added.
    DisplayMemory& next() { return screens_[added_ % 2]; }
    const DisplayMemory& next() const { return screens_[added_ % 2]; }
    // Adds the next frame: `area` is where it differs from the frame before (the whole screen
    // for the first frame). A delay longer than a GIF frame can have takes several frames.
    void add(const ScreenArea& area, std::uint64_t delayHundredths);
    // Writes the trailer.
    void finish();

private:
    int scale_;
    GifWriter gif_;
    std::array<DisplayMemory, 2> screens_{};
    std::uint64_t added_ = 0;
};
