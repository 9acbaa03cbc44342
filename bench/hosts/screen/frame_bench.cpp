// The frame painter beside a memset of the frame's bytes, for a 1280 x 960 window (the screen
// fills it) and a 3840 x 2160 one (the screen is 2880 wide, black bars beside it).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/display_memory.h"
#include "hosts/screen/frame_painter.h"
#include "hosts/screen/screen_layout.h"

namespace {

void paintFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    DisplayMemory memory{};
    std::mt19937 random(4);
    for (auto& byte : memory) byte = static_cast<std::uint8_t>(random());
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height);
    FramePainter painter(0xff000000, 0xffffffff);
    const ScreenLayout layout = fitScreen(width, height);
    for (auto _ : state) {
        painter.paint(memory, layout, frame.data(), width);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void memsetFrame(benchmark::State& state)
{
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(state.range(0)) * state.range(1));
    int value = 0;
    for (auto _ : state) {
        std::memset(frame.data(), value ^= 0xff, frame.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(paintFrame)
    ->Name("framePainter")
    ->Args({1280, 960})
    ->Args({3840, 2160})
    ->Repetitions(12)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(memsetFrame)
    ->Name("memset/frame")
    ->Args({1280, 960})
    ->Args({3840, 2160})
    ->Repetitions(12)
    ->Unit(benchmark::kMicrosecond);
