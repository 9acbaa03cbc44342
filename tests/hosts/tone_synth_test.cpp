#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "hosts/tone_synth.h"
#include "tests/support/queue_tone_source.h"

namespace {

std::vector<std::int16_t> play(ToneSynth& synth, int count, int chunk = 512)
{
    std::vector<std::int16_t> samples(count);
    for (int at = 0; at < count; at += chunk) synth.fill(samples.data() + at, std::min(chunk, count - at));
    return samples;
}

// The sample at which each entry was taken, filling one sample at a time.
std::vector<long long> entryStarts(ToneSynth& synth, long long samples)
{
    std::vector<long long> starts;
    std::int16_t sample;
    for (long long n = 0; n < samples; ++n) {
        const auto before = synth.entriesTaken();
        synth.fill(&sample, 1);
        if (synth.entriesTaken() != before) starts.push_back(n);
    }
    return starts;
}

// The first sample that begins at or after this many player ticks.
long long firstSampleAfter(long long ticks, int rate) { return (ticks * 2048 * rate + 1'193'180 - 1) / 1'193'180; }

int risingEdges(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    int edges = 0;
    for (std::size_t i = from + 1; i < to; ++i) edges += samples[i - 1] <= 0 && samples[i] > 0;
    return edges;
}

TEST(ToneSynth, EntriesFollowEachOtherOnTheExactPlayerClock)
{
    for (const int rate : {48000, 44100, 22050}) {
        ToneSynth synth(rate);
        QueueToneSource source;
        for (int i = 0; i < 600; ++i) source.entries.push_back({static_cast<std::uint16_t>(i % 2 ? 0 : 440), 6});
        synth.attach(source);
        const auto starts = entryStarts(synth, 600LL * 6 * 2048 * rate / 1'193'180 + 10);
        ASSERT_EQ(starts.size(), 600u) << rate;
        for (int k : {1, 2, 3, 299, 599}) {
            // Entry k starts with the first sample at or after k * 6 ticks: no rounding piles up.
            EXPECT_EQ(starts[k], firstSampleAfter(6LL * k, rate)) << "entry " << k << " at " << rate;
        }
    }
}

TEST(ToneSynth, ATickLongClickLastsOneTick)
{
    ToneSynth synth(48000);
    QueueToneSource source;
    source.entries = {{500, 1}, {0, 10}};
    synth.attach(source);
    const auto starts = entryStarts(synth, 2000);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1] - starts[0], 83);  // 2048 / 1,193,180 s is 82.4 samples
}

TEST(ToneSynth, ToneIsASquareWaveAtTheTimerDividedPitch)
{
    struct Case {
        int frequencyHz;
        int expectedEdgesInTenSeconds;  // 1,193,180 / floor(1,193,180 / f) Hz
    };
    for (const Case& c : {Case{3000, 30055}, Case{131, 1310}, Case{440, 4401}}) {
        ToneSynth synth(48000);
        QueueToneSource source;
        source.entries = {{static_cast<std::uint16_t>(c.frequencyHz), 65535}};
        synth.attach(source);
        const auto samples = play(synth, 48000 * 10 + 48);
        EXPECT_NEAR(risingEdges(samples, 48, samples.size()), c.expectedEdgesInTenSeconds, 1) << c.frequencyHz;
        int loudest = 0;
        for (const auto s : samples) loudest = std::max(loudest, std::abs(int(s)));
        EXPECT_EQ(loudest, ToneSynth::amplitude);
    }
}

TEST(ToneSynth, SoundStartsAndStopsWithoutAStep)
{
    ToneSynth synth(48000);
    QueueToneSource source;
    source.entries = {{0, 5}, {1000, 50}, {0, 50}};
    synth.attach(source);
    const auto samples = play(synth, 48000 / 5);
    const long long toneStart = firstSampleAfter(5, 48000), toneEnd = firstSampleAfter(55, 48000);
    const int rampStep = ToneSynth::amplitude / 48;  // about a millisecond from silence to full
    for (long long n = 0; n < toneStart; ++n) ASSERT_EQ(samples[n], 0) << n;
    for (long long n = toneStart; n < toneStart + 60; ++n)
        ASSERT_LE(std::abs(int(samples[n])), rampStep * (n - toneStart + 1) + 1) << n;
    int previousMagnitude = std::abs(int(samples[toneEnd - 1]));
    EXPECT_EQ(previousMagnitude, ToneSynth::amplitude);
    for (long long n = toneEnd; n < toneEnd + 60; ++n) {
        const int magnitude = std::abs(int(samples[n]));
        ASSERT_LE(magnitude, previousMagnitude) << n;
        ASSERT_GE(magnitude, previousMagnitude - rampStep - 1) << n;
        previousMagnitude = magnitude;
    }
    EXPECT_EQ(previousMagnitude, 0);
}

TEST(ToneSynth, SilenceWhenTheQueueIsEmptyThenTheBeepAfterIt)
{
    ToneSynth synth(48000);
    QueueToneSource source;
    synth.attach(source);
    for (const auto s : play(synth, 4800)) ASSERT_EQ(s, 0);
    EXPECT_GT(synth.emptyTakes(), 0u);
    EXPECT_EQ(synth.entriesTaken(), 0u);
    EXPECT_TRUE(synth.silent());

    source.entries = {{2000, 100}};
    synth.requestBeep();
    play(synth, 1);
    EXPECT_FALSE(synth.silent());
    const auto samples = play(synth, 48000);
    EXPECT_TRUE(synth.silent());
    const long long toneEnd = firstSampleAfter(100, 48000);
    EXPECT_GT(risingEdges(samples, 50, toneEnd), 300);  // the queued tone first, about 343 edges
    const long long beepEnd = toneEnd + 12000;
    EXPECT_NEAR(risingEdges(samples, toneEnd + 50, beepEnd), 200, 2);  // 800 Hz for a quarter second
    for (long long n = beepEnd + 60; n < 48000; ++n) ASSERT_EQ(samples[n], 0) << n;
}

}  // namespace
