// A timelapse of a replayed session as an animated GIF of the screen's square-pixel view
// (640 x 480, or 1280 x 960 at scale 2). Time is the recording's: one script event is one frame of
// the window, 1/60 s, played `speed` times faster and sampled at most `framesPerSecond` times a
// second. A sample equal to the frame before only lengthens that frame's delay; a changed one is
// stored as the rectangle that changed. The last frame stays 3 s and the GIF loops. Memory does not
// grow with the session: three screens and one frame's pixels.
#pragma once
#include <cstdint>

#include "base/display_memory.h"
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
    bool due(std::uint64_t eventsTaken) const { return eventsTaken >= eventsAtSample(nextSample_); }
    // The screen after `eventsTaken` events: every sample due by then.
    void sample(std::uint64_t eventsTaken, const DisplayMemory& screen);
    // The screen at the end of the run becomes the last frame; writes the trailer.
    void finish(const DisplayMemory& screen);

    // Frames written so far, the last one pending until it is finished.
    std::uint64_t framesWritten() const { return framesWritten_; }

private:
    std::uint64_t eventsAtSample(std::uint64_t sample) const;
    std::uint64_t hundredthsAtSample(std::uint64_t sample) const;
    void take(std::uint64_t sample, const DisplayMemory& screen);
    void writePending(std::uint64_t delayHundredths);

    TimelapseSettings settings_;
    GifWriter gif_;
    DisplayMemory shown_{};    // what the GIF shows before the pending frame
    DisplayMemory pending_{};  // the newest frame, its delay not yet known
    bool anyShown_ = false;
    bool anyPending_ = false;
    std::uint64_t pendingSample_ = 0;
    std::uint64_t nextSample_ = 0;
    std::uint64_t framesWritten_ = 0;
};
