// A timelapse of a replayed session as an animated GIF of the screen's square-pixel view
// (640 x 480, or 1280 x 960 at scale 2). Time is the recording's: one script event is one frame of
// the window, 1/60 s, played `speed` times faster and sampled at most `framesPerSecond` times a
// second. A sample equal to the frame before only lengthens that frame's delay; a changed one is
// stored as the rectangle that changed. The last frame stays 3 s and the GIF loops. Memory does not
// grow with the session: a few screens, the changed areas of up to 128 frames on their way, and
// the pixels of the frames being coded.
#pragma once
#include <cstdint>

#include "base/display_memory.h"
#include "files/frame_writer.h"
#include "files/gif_writer.h"

struct TimelapseSettings {
    int speed = 8;
    int framesPerSecond = 25;  // 1 .. 50
    int scale = 1;             // 1 or 2
};

inline constexpr int lastFrameHundredths = 300;

class Timelapse {
public:
    Timelapse(const TimelapseSettings& settings, GifWriter::Sink sink);

    // Whether the screen after `eventsTaken` events is due as a sample.
    bool due(std::uint64_t eventsTaken) const { return eventsTaken >= nextSampleEvents_; }
    // The screen after `eventsTaken` events: every sample due by then.
    void sample(std::uint64_t eventsTaken, const DisplayMemory& screen);
    // The screen at the end of the run becomes the last frame; writes the trailer.
    void finish(const DisplayMemory& screen);

private:
    std::uint64_t eventsAtSample(std::uint64_t sample) const;
    std::uint64_t hundredthsAtSample(std::uint64_t sample) const;
    // Takes the next sample.
    void take(const DisplayMemory& screen);

    TimelapseSettings settings_;
    // Holds the newest frame, its delay not yet known, as its next frame until a change comes.
    FrameWriter frames_;
    ScreenArea pendingArea_{};
    bool anyPending_ = false;
    std::uint64_t pendingSample_ = 0;
    std::uint64_t nextSample_ = 0;
    std::uint64_t nextSampleEvents_ = 0;  // the events before the next sample
};
