#include "hosts/tone_synth.h"

#include <algorithm>

namespace {

constexpr int beepFrequencyHz = 800;

}  // namespace

ToneSynth::ToneSynth(int sampleRateHz) : rate_(sampleRateHz) {}

void ToneSynth::startSound(int frequencyHz, std::int64_t lengthNumerator, std::int64_t fromNumerator)
{
    endNumerator_ = fromNumerator + lengthNumerator;
    active_ = true;
    sounding_ = frequencyHz > 0;
    if (!sounding_) return;
    const std::int64_t period = (timerClockHz / frequencyHz) * rate_;
    // A wave still sounding goes on where it was, so a change of pitch adds no edge of its own.
    phase_ = level_ > 0 && period_ > 0 ? phase_ * period / period_ : 0;
    period_ = period;
}

bool ToneSynth::startNext(std::int64_t fromNumerator)
{
    ToneSource* source = source_.load();
    ToneEntry entry{};
    if (source && source->takeToneEntry(entry)) {
        ++entriesTaken_;
        startSound(entry.frequencyHz, std::int64_t{entry.durationTicks} * timerCountsPerTick * rate_, fromNumerator);
        return true;
    }
    ++emptyTakes_;
    if (beepRequested_.exchange(false)) {
        startSound(beepFrequencyHz, timerClockHz * rate_ / 4, fromNumerator);
        return true;
    }
    sounding_ = false;
    return false;
}

void ToneSynth::fill(std::int16_t* samples, int count)
{
    const int rampStep = std::max<int>(1, static_cast<int>(amplitude * 1000 / rate_));  // about 1 ms
    bool triedIdle = false;
    for (int i = 0; i < count; ++i, ++sample_) {
        const std::int64_t now = sample_ * timerClockHz;
        // Back to back entries keep the exact clock; after a pause the next one starts now.
        while (active_ && now >= endNumerator_) {
            active_ = false;
            startNext(endNumerator_);
        }
        if (!active_ && !triedIdle) {
            triedIdle = true;
            startNext(now);
        }
        const int target = sounding_ ? amplitude : 0;
        level_ = level_ < target ? std::min(target, level_ + rampStep) : std::max(target, level_ - rampStep);
        int value = 0;
        if (level_ > 0) {
            value = phase_ < period_ / 2 ? level_ : -level_;
            phase_ = (phase_ + timerClockHz) % period_;
        }
        samples[i] = static_cast<std::int16_t>(value);
    }
    silent_.store(!active_ && level_ == 0);
}
