// The speaker as samples: plays the entries of a ToneSource one after the other on the player's
// clock of 2048 / 1,193,180 s a tick, counted exactly in samples (no tick is lost or gained), as a
// square wave of 1,193,180 / divisor Hz with short ramps where sound starts and stops, and silence
// when the queue is empty. fill runs on the audio thread; the rest may be called from any thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/host.h"

inline constexpr std::int64_t timerClockHz = 1'193'180;
inline constexpr std::int64_t timerCountsPerTick = 2048;

class ToneSynth {
public:
    explicit ToneSynth(int sampleRateHz);

    void attach(ToneSource& source) { source_.store(&source); }
    // An 800 Hz tone of a quarter second, sounded once the queue has run empty.
    void requestBeep() { beepRequested_.store(true); }
    void fill(std::int16_t* samples, int count);

    // Entries taken from the source, and attempts that found it empty, so far.
    std::uint64_t entriesTaken() const { return entriesTaken_.load(); }
    std::uint64_t emptyTakes() const { return emptyTakes_.load(); }
    // Nothing sounds and nothing waits: the last fill ended in silence with the queue empty.
    bool silent() const { return silent_.load(); }

    static constexpr int amplitude = 6000;

private:
    bool startNext(std::int64_t fromNumerator);
    void startSound(int frequencyHz, std::int64_t lengthNumerator, std::int64_t fromNumerator);

    const std::int64_t rate_;
    std::atomic<ToneSource*> source_{nullptr};
    std::atomic<bool> beepRequested_{false};
    std::atomic<std::uint64_t> entriesTaken_{0};
    std::atomic<std::uint64_t> emptyTakes_{0};
    std::atomic<bool> silent_{true};

    // Times are numerators over timerClockHz * rate_: sample n begins at n * timerClockHz.
    std::int64_t sample_ = 0;
    std::int64_t endNumerator_ = 0;  // where the sounding entry ends
    bool active_ = false;            // an entry (tone, silence or beep) is playing
    bool sounding_ = false;          // and it is a tone
    std::int64_t period_ = 0;        // of the square wave, in the same numerators
    std::int64_t phase_ = 0;
    int level_ = 0;  // the amplitude now, ramped towards the target
};
