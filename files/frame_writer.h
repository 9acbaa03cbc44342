// The frames of a timelapse written as the GIF of the square-pixel view (640 x 480 at scale 1,
// 1280 x 960 at scale 2): each a screen, the area where it differs from the frame before, and its
// delay in hundredths of a second. A frame keeps only its area's bytes, now and before; frames are
// coded side by side on threads of their own, at most 128 behind, and written in order by the
// thread that adds them (without threads, as they are added). Failures of coding are rethrown.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    // Stops the coding where it is: the frames not yet written are left out.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // The screen of the next frame, to be filled before the frame is added; it keeps what it
    // held when a frame is added.
    DisplayMemory& next() { return next_; }
    const DisplayMemory& next() const { return next_; }
    // Adds the next frame: `area` is where it differs from the frame before (the whole screen
    // for the first frame). A delay longer than a GIF frame can have takes several frames.
    void add(const ScreenArea& area, std::uint64_t delayHundredths);
    // Writes the frames still waiting and the trailer; rethrows what stopped the coding.
    void finish();

private:
    static constexpr std::uint64_t ringSize = 128;
    static constexpr std::uint64_t coderCount = 2;
    // The coding threads wake when this many frames wait (or when the frames are finished, or
    // when the ring is full), so that they are woken once for several frames.
    static constexpr std::uint64_t wakeAfter = 32;

    // A frame on its way: its area's rows of bytes, one after the other, as it shows them and as
    // the frame before showed them; then its GIF bytes.
    struct Waiting {
        ScreenArea area{};
        std::uint64_t delayHundredths = 0;
        bool whole = false;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> before;
        std::string coded;
        std::atomic<bool> done = false;
    };
    void code(Waiting& frame, GifFrameCoder& coder) const;
    // Codes the frames `first`, `first` + coderCount, ...
    void codeOnThread(std::uint64_t first);
    // Whether the frame `index` is for a coding thread to code now.
    bool codingDue(std::uint64_t index) const;
    // Writes the frames coded, in their order, as far as they go.
    void writeCoded();
    // Waits until the oldest frame not written is coded; rethrows what stopped the coding.
    void waitForOldest();

    int scale_;
    GifWriter gif_;
    DisplayMemory next_{};
    // The screen as the frames added so far show it.
    DisplayMemory shown_{};
    std::array<Waiting, ringSize> waiting_{};
    std::uint64_t written_ = 0;
    GifFrameCoder ownCoder_;

    // Shared with the coding threads. A thread that sleeps says so before it looks whether it
    // must, and one that gives it work looks whether it sleeps after giving it: one of them sees
    // the other. The lock is taken only to sleep and to wake.
    std::mutex lock_;
    std::condition_variable coderWake_;
    std::condition_variable adderWake_;
    std::atomic<std::uint64_t> added_ = 0;
    std::atomic<int> codersWaiting_ = 0;
    std::atomic<bool> adderWaiting_ = false;
    std::atomic<bool> finishing_ = false;
    std::atomic<bool> stopping_ = false;
    std::exception_ptr failure_;  // under `lock_`
    std::vector<std::thread> coders_;
};
