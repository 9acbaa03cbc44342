// Raster service timings beside their limits: memcpy of the whole display memory for the image
// buffers, OpenCV's flood fill on the same pictures for the fills. A summary of the ratios and
// their goals follows the usual table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "bench/hosts/replay_bench.h"
#include "services/flood_fill.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"

#ifdef ZEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int screenBufferWords = 8251;
constexpr std::array<std::uint8_t, 8> brickTile = {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08};

struct alignas(64) Scene {
    DisplayMemory memory{};
    int seedX = 0;
    int seedY = 0;
};

Scene emptyScene() { return {DisplayMemory{}, 320, 100}; }

// A black path one pixel wide on white, down one column, across one pixel, up the next.
Scene serpentineScene()
{
    displayMemory().fill(0);
    fillBox(0, 0, 639, 199, 1);
    for (int x = 1; x < 638; x += 2) {
        drawLine(x, 1, x, 198, 0);
        if (x + 2 < 638) setPixel(x + 1, (x / 2) % 2 == 0 ? 198 : 1, 0);
    }
    return {displayMemory(), 1, 1};
}

// 150 white segments up to 60 pixels long scattered over black: most of the black stays one
// area, broken into many short runs.
Scene randomLinesScene()
{
    displayMemory().fill(0);
    std::mt19937 random(150);
    std::uniform_int_distribution<int> column(0, 639);
    std::uniform_int_distribution<int> row(0, 199);
    std::uniform_int_distribution<int> reach(-60, 60);
    for (int i = 0; i < 150; ++i) {
        const int x = column(random), y = row(random);
        drawLine(x, y, x + reach(random), y + reach(random) / 2, 1);
    }
    Scene scene{displayMemory(), 320, 100};
    while (readPixel(scene.seedX, scene.seedY) != 0) ++scene.seedX;
    return scene;
}

const Scene& sceneNumber(int number)
{
    static const std::array<Scene, 3> scenes = {emptyScene(), serpentineScene(), randomLinesScene()};
    return scenes[static_cast<std::size_t>(number)];
}

const char* sceneName(int number)
{
    static const char* names[] = {"empty", "serpentine", "random lines"};
    return names[number];
}

void memcpyDisplayMemory(benchmark::State& state)
{
    static DisplayMemory source{}, target{};
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), displayMemoryBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

ImageBuffer& benchBuffer()
{
    static ImageBuffer buffer;
    if (!buffer.hasStorage()) dimensionBuffer(buffer, screenBufferWords);
    return buffer;
}

void getWholeScreen(benchmark::State& state)
{
    auto& buffer = benchBuffer();
    for (auto _ : state) {
        getImage(0, 0, 639, 199, buffer);
        benchmark::DoNotOptimize(buffer.bytes());
        benchmark::ClobberMemory();
    }
}

void putImageAt(benchmark::State& state, int x, int width, int height, PutAction action)
{
    auto& buffer = benchBuffer();
    std::mt19937 random(1);
    for (auto& byte : displayMemory()) byte = static_cast<std::uint8_t>(random());
    getImage(0, 0, width - 1, height - 1, buffer);
    for (auto _ : state) {
        putImage(x, 0, buffer, action);
        benchmark::DoNotOptimize(displayMemory().data());
        benchmark::ClobberMemory();
    }
}

// What any fill of the empty screen must do at least: restore the scene, as every fill benchmark
// does, and write the 16,000 shown bytes that the fill paints.
void emptyFillFloor(benchmark::State& state)
{
    const Scene& scene = sceneNumber(0);
    for (auto _ : state) {
        displayMemory() = scene.memory;
        std::memset(displayMemory().data(), 0xFF, bankBytes - 192);
        std::memset(displayMemory().data() + bankBytes, 0xFF, bankBytes - 192);
        benchmark::ClobberMemory();
    }
}

// The tool menu's save-under: the 190 x 200 panel at x = 450, captured on opening and put back
// on closing.
constexpr int menuLeft = 450;
constexpr int menuBytes = (640 - menuLeft + 7) / 8 * 200;

void openAndCloseMenu(benchmark::State& state)
{
    auto& buffer = benchBuffer();
    std::mt19937 random(2);
    for (auto& byte : displayMemory()) byte = static_cast<std::uint8_t>(random());
    for (auto _ : state) {
        getImage(menuLeft, 0, 639, 199, buffer);
        putImage(menuLeft, 0, buffer, PutAction::Copy);
        benchmark::DoNotOptimize(displayMemory().data());
        benchmark::ClobberMemory();
    }
}

// A save-under's bytes moved by memcpy, from the screen into a buffer and back.
template <std::size_t bytes>
void memcpyThereAndBack(benchmark::State& state)
{
    static std::array<std::uint8_t, bytes> saved{};
    for (auto _ : state) {
        std::memcpy(saved.data(), displayMemory().data(), bytes);
        benchmark::DoNotOptimize(saved.data());
        std::memcpy(displayMemory().data(), saved.data(), bytes);
        benchmark::ClobberMemory();
    }
}

// The crosshair's save-under, 21 x 11 pixels at a column that is not a byte boundary: three
// bytes a row.
constexpr int crosshairBytes = 3 * 11;

void saveAndRestoreCrosshair(benchmark::State& state)
{
    auto& buffer = benchBuffer();
    std::mt19937 random(3);
    for (auto& byte : displayMemory()) byte = static_cast<std::uint8_t>(random());
    for (auto _ : state) {
        getImage(307, 95, 327, 105, buffer);
        putImage(307, 95, buffer, PutAction::Copy);
        benchmark::DoNotOptimize(displayMemory().data());
        benchmark::ClobberMemory();
    }
}

void fillByColourOn(benchmark::State& state)
{
    const Scene& scene = sceneNumber(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        displayMemory() = scene.memory;
        fillByColour(scene.seedX, scene.seedY, 1);
        benchmark::ClobberMemory();
    }
    state.SetLabel(sceneName(static_cast<int>(state.range(0))));
}

void fillByTileOn(benchmark::State& state)
{
    const Scene& scene = sceneNumber(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        displayMemory() = scene.memory;
        fillByTile(scene.seedX, scene.seedY, brickTile);
        benchmark::ClobberMemory();
    }
    state.SetLabel(sceneName(static_cast<int>(state.range(0))));
}

#ifdef ZEL_HAVE_OPENCV
cv::Mat sceneImage(const Scene& scene)
{
    cv::Mat image(screenHeight, screenWidth, CV_8U);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const int bit = (scene.memory[rowOffset(y) + x / 8] >> (7 - x % 8)) & 1;
            image.at<std::uint8_t>(y, x) = bit ? 255 : 0;
        }
    }
    return image;
}

void openCvFloodFill(benchmark::State& state)
{
    const Scene& scene = sceneNumber(static_cast<int>(state.range(0)));
    const cv::Mat original = sceneImage(scene);
    cv::Mat image = original.clone();
    for (auto _ : state) {
        original.copyTo(image);
        cv::floodFill(image, cv::Point(scene.seedX, scene.seedY), cv::Scalar(255), nullptr, cv::Scalar(0),
                      cv::Scalar(0), 4);
        benchmark::ClobberMemory();
    }
    state.SetLabel(sceneName(static_cast<int>(state.range(0))));
}

void openCvTileFill(benchmark::State& state)
{
    const Scene& scene = sceneNumber(static_cast<int>(state.range(0)));
    const cv::Mat original = sceneImage(scene);
    cv::Mat image = original.clone();
    cv::Mat tiled(screenHeight, screenWidth, CV_8U);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            tiled.at<std::uint8_t>(y, x) = ((brickTile[y % 8] >> (7 - x % 8)) & 1) ? 255 : 0;
        }
    }
    cv::Mat mask(screenHeight + 2, screenWidth + 2, CV_8U);
    const cv::Mat inner = mask(cv::Rect(1, 1, screenWidth, screenHeight));
    for (auto _ : state) {
        original.copyTo(image);
        mask.setTo(0);
        cv::floodFill(image, mask, cv::Point(scene.seedX, scene.seedY), cv::Scalar(255), nullptr, cv::Scalar(0),
                      cv::Scalar(0), 4 | cv::FLOODFILL_MASK_ONLY | (255 << 8));
        tiled.copyTo(image, inner);
        benchmark::ClobberMemory();
    }
    state.SetLabel(sceneName(static_cast<int>(state.range(0))));
}
#endif

template <typename Draw>
void drawRepeatedly(benchmark::State& state, Draw draw)
{
    displayMemory().fill(0);
    int colour = 0;
    for (auto _ : state) {
        draw(colour ^= 1);
        benchmark::ClobberMemory();
    }
}

// Keeps each benchmark's fastest repetition for the summary (the least disturbed by other work
// on the machine) and shows the medians.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") shown.push_back(run);
                continue;
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            const auto [entry, added] = nanoseconds.emplace(name, run.GetAdjustedRealTime());
            if (!added) entry->second = std::min(entry->second, run.GetAdjustedRealTime());
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
    std::map<std::string, double> nanoseconds;
};

void printSummary(const std::map<std::string, double>& ns)
{
    struct Line {
        const char* what;
        std::string figure;
        std::string peer;
        double goal;  // 0: no goal, the ratio is shown for orientation
    };
    const std::vector<Line> lines = {
        {"whole-screen getImage (undo snapshot) / memcpy", "getImage/whole-screen", "memcpy/16384", 1.5},
        {"whole-screen putImage Copy at x=0 / memcpy", "putImage/copy-x0-640x200", "memcpy/16384", 0},
        {"putImage Copy at x=3 (632x200) / memcpy", "putImage/copy-x3-632x200", "memcpy/16384", 10},
        {"putImage Xor at x=3 (632x200) / memcpy", "putImage/xor-x3-632x200", "memcpy/16384", 10},
        {"putImage Copy 64x64 at x=3 / memcpy", "putImage/copy-x3-64x64", "memcpy/16384", 0},
        {"menu open + close (190x200 at x=450) / memcpy", "menu/open-close", "memcpy/menu-bytes", 3},
        {"crosshair save + restore (21x11 at x=307) / memcpy", "crosshair/save-restore", "memcpy/crosshair-bytes", 0},
        {"fillByColour empty / its floor", "fillByColour/0", "floor/empty-fill", 15},
        {"fillByColour empty / cv::floodFill", "fillByColour/0", "cv::floodFill/0", 0.25},
        {"fillByColour serpentine / cv::floodFill", "fillByColour/1", "cv::floodFill/1", 0.5},
        {"fillByColour random lines / cv::floodFill", "fillByColour/2", "cv::floodFill/2", 0.5},
        {"fillByTile empty / cv mask fill + tile copy", "fillByTile/0", "cv::floodFill+tile/0", 0.5},
        {"fillByTile serpentine / cv mask fill + tile copy", "fillByTile/1", "cv::floodFill+tile/1", 0},
        {"fillByTile random lines / cv mask fill + tile copy", "fillByTile/2", "cv::floodFill+tile/2", 0},
        {"frame painter 1280x960 / memset of the frame", "framePainter/1280/960", "memset/frame/1280/960", 2},
        {"frame painter 3840x2160 / memset of the frame", "framePainter/3840/2160", "memset/frame/3840/2160", 2},
        {"drawLine (0,0)-(639,199) / memcpy", "drawLine/0,0-639,199", "memcpy/16384", 0},
        {"drawBox full screen / memcpy", "drawBox/full-screen", "memcpy/16384", 0},
        {"fillBox 632x200 / memcpy", "fillBox/632x200", "memcpy/16384", 0},
        {"drawCircle radius 300 / memcpy", "drawCircle/r300", "memcpy/16384", 0},
        {"timelapse of 10,000 events / headless replay", "timelapse/10000", "replay/10000", 2},
        {"timelapse of 1,000,000 events / headless replay", "timelapse/1000000", "replay/1000000", 2},
        {"timelapse --pointer, 1,000,000 events / replay", "timelapse-pointer/1000000", "replay/1000000", 0},
        {"moves-only replay of 1M events / reading and parsing it", "replay/moves-1M", "read-and-parse/moves-1M", 8},
    };
    std::printf("\n%-54s %12s %12s %8s %8s\n", "figure / limit or peer", "figure ns", "peer ns", "ratio", "goal");
    for (const auto& line : lines) {
        const auto figure = ns.find(line.figure);
        const auto peer = ns.find(line.peer);
        if (figure == ns.end() || peer == ns.end()) {
            std::printf("%-54s %12s\n", line.what, "not measured");
            continue;
        }
        const double ratio = figure->second / peer->second;
        char goal[32] = "-";
        if (line.goal > 0)
            std::snprintf(goal, sizeof goal, "<= %.2f%s", line.goal, ratio <= line.goal ? "" : " MISSED");
        std::printf("%-54s %12.1f %12.1f %8.3f %8s\n", line.what, figure->second, peer->second, ratio, goal);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    constexpr int repetitions = 12;
    auto add = [](const char* name, auto function) {
        return benchmark::RegisterBenchmark(name, function)->Repetitions(repetitions);
    };
    add("memcpy/16384", memcpyDisplayMemory);
    add("getImage/whole-screen", getWholeScreen);
    add("putImage/copy-x0-640x200", [](benchmark::State& s) { putImageAt(s, 0, 640, 200, PutAction::Copy); });
    add("putImage/copy-x3-632x200", [](benchmark::State& s) { putImageAt(s, 3, 632, 200, PutAction::Copy); });
    add("putImage/xor-x3-632x200", [](benchmark::State& s) { putImageAt(s, 3, 632, 200, PutAction::Xor); });
    add("putImage/copy-x3-64x64", [](benchmark::State& s) { putImageAt(s, 3, 64, 64, PutAction::Copy); });
    add("memcpy/menu-bytes", memcpyThereAndBack<menuBytes>);
    add("memcpy/crosshair-bytes", memcpyThereAndBack<crosshairBytes>);
    add("menu/open-close", openAndCloseMenu);
    add("crosshair/save-restore", saveAndRestoreCrosshair);
    add("floor/empty-fill", emptyFillFloor);
    add("fillByColour", fillByColourOn)->DenseRange(0, 2);
    add("fillByTile", fillByTileOn)->DenseRange(0, 2);
#ifdef ZEL_HAVE_OPENCV
    add("cv::floodFill", openCvFloodFill)->DenseRange(0, 2);
    add("cv::floodFill+tile", openCvTileFill)->DenseRange(0, 2);
#endif
    add("drawLine/0,0-639,199",
        [](benchmark::State& s) { drawRepeatedly(s, [](int c) { drawLine(0, 0, 639, 199, c); }); });
    add("drawBox/full-screen",
        [](benchmark::State& s) { drawRepeatedly(s, [](int c) { drawBox(0, 0, 639, 199, c); }); });
    add("fillBox/632x200", [](benchmark::State& s) { drawRepeatedly(s, [](int c) { fillBox(3, 0, 634, 199, c); }); });
    add("drawCircle/r300",
        [](benchmark::State& s) { drawRepeatedly(s, [](int c) { drawCircle(320, 100, 300.0f, c); }); });
    registerReplayBenchmarks(repetitions);
    // The repetitions of all benchmarks run in a random order, a tenth of a second each, so that a
    // figure and its peer meet the machine in the same states (flags on the command line, read
    // later, override these).
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleaved = "--benchmark_enable_random_interleaving=true";
    std::string shortRuns = "--benchmark_min_time=0.1";
    arguments.insert(arguments.begin() + 1, {interleaved.data(), shortRuns.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter.nanoseconds);
    printTypedAheadMemory();
    benchmark::Shutdown();
    return 0;
}
