// The timelapse beside its peer, a plain headless replay of the same drawing session (10,000 and
// 1,000,000 events, the program run as a process each time), with the GIF's bytes per changed
// frame; and the length of the links of three pictures: blank, a few shapes, a dithered photo.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "files/image_reduction.h"
#include "files/picture_file.h"
#include "files/picture_link.h"
#include "services/raster_screen.h"

extern char** environ;

namespace {

// The tool menu opened and released on tool `tool` with white ink.
std::string chooseTool(int tool) { return "move 400 " + std::to_string(10 * (tool - 1) + 5) + "\ndown right\nup\n"; }

// Strokes of the free-hand tool at a hand's pace (a few pixels an event), a filled box now and
// then, an undo, and pauses between; the screen is wiped every thirty strokes.
std::string drawingSession(long events)
{
    std::string script = "key Space\n";
    long taken = 1;
    for (int stroke = 0; taken < events; ++stroke) {
        if (stroke % 30 == 29) {
            script += "key C\nhold 10\n";
            taken += 11;
        }
        const bool box = stroke % 7 == 3;
        script += chooseTool(box ? 2 : 6);
        taken += 3;
        const double cx = 60 + (stroke * 97) % 520, cy = 30 + (stroke * 41) % 140;
        script += "move " + std::to_string(static_cast<int>(cx)) + " " + std::to_string(static_cast<int>(cy)) +
                  "\ndown left\n";
        taken += 2;
        const int moves = box ? 20 : 240;
        for (int i = 1; i <= moves && taken < events; ++i, ++taken) {
            const double t = i / 40.0;
            const int x = static_cast<int>(cx + 50 * std::sin(t * (1 + stroke % 3)) + i / 8.0);
            const int y = static_cast<int>(cy + 25 * std::sin(t * 1.7));
            script +=
                "move " + std::to_string(std::clamp(x, 0, 639)) + " " + std::to_string(std::clamp(y, 0, 199)) + "\n";
        }
        script += "up\nhold 30\n";
        taken += 31;
        if (stroke % 11 == 10) {
            script += "key U\n";
            ++taken;
        }
    }
    return script;
}

// The sessions and the GIF, in a folder removed when the benchmarks end.
const std::string& workFolder()
{
    struct Folder {
        Folder()
        {
            path = (std::filesystem::temp_directory_path() / "zel-bench-XXXXXX").string();
            if (!mkdtemp(path.data())) throw std::runtime_error("cannot make a folder for the benchmark");
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };
    static const Folder folder;
    return folder.path;
}

std::string sessionFile(long events)
{
    static std::map<long, std::string> made;
    auto& path = made[events];
    if (path.empty()) {
        path = workFolder() + "/session-" + std::to_string(events) + ".txt";
        std::ofstream(path) << drawingSession(events);
    }
    return path;
}

void runProgram(std::vector<std::string> words)
{
    words.insert(words.begin(), ZEL_BENCH_PROGRAM);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the program failed: " + words[1]);
    }
}

// The frames of a GIF: its image descriptors, found by walking its blocks.
long gifFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(gif.at(at)); };
    std::size_t at = 13 + (byte(10) & 0x80 ? 3u << ((byte(10) & 7) + 1) : 0);
    const auto skipSubBlocks = [&] {
        while (byte(at) != 0) at += byte(at) + 1;
        ++at;
    };
    long frames = 0;
    while (byte(at) != 0x3b) {
        if (byte(at) == 0x21) {
            at += 2;
            skipSubBlocks();
        } else {
            ++frames;
            at += 10 + (byte(at + 9) & 0x80 ? 3u << ((byte(at + 9) & 7) + 1) : 0) + 1;
            skipSubBlocks();
        }
    }
    return frames;
}

void replay(benchmark::State& state)
{
    const std::string script = sessionFile(state.range(0));
    for (auto _ : state) runProgram({"--headless", "--script", script});
}

void timelapseOf(benchmark::State& state, bool pointer)
{
    const std::string script = sessionFile(state.range(0));
    const std::string out = workFolder() + "/out.gif";
    std::vector<std::string> words{"timelapse", script, out};
    if (pointer) words.insert(words.begin() + 1, "--pointer");
    for (auto _ : state) runProgram(words);
    const long frames = gifFrames(out);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["GIF bytes/frame"] = static_cast<double>(std::filesystem::file_size(out)) / frames;
}

std::string pictureFile(const DisplayMemory& memory)
{
    displayMemory() = memory;
    const auto pieces = pictureFilePieces();
    return std::string(pieces[0]) + std::string(pieces[1]);
}

// A photograph's stand-in: a lit sphere on a graded wall, with fine texture, dithered.
DisplayMemory ditheredPhoto()
{
    std::vector<float> levels(static_cast<std::size_t>(screenWidth) * screenHeight);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const double dx = (x - 320) / 2.4, dy = y - 100.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            double level = 0.2 + 0.5 * x / screenWidth + 0.05 * std::sin(x * 0.9) * std::sin(y * 1.3);
            if (r < 70) level = 0.3 + 0.7 * std::sqrt(1 - r / 70) * (1 - (dx + dy) / 200);
            levels[y * screenWidth + x] = static_cast<float>(std::clamp(level, 0.0, 1.0));
        }
    }
    return reduced(levels, Reduction::Diffusion);
}

void linkOf(benchmark::State& state)
{
    DisplayMemory memory{};
    if (state.range(0) == 1) {
        displayMemory().fill(0);
        drawBox({20, 20, 200, 90}, 1);
        fillBox({300, 50, 360, 120}, 1);
        drawCircle({480, 100}, 60.0f, 1);
        drawLine({0, 199}, {639, 0}, 1);
        memory = displayMemory();
    } else if (state.range(0) == 2) {
        memory = ditheredPhoto();
    }
    const std::string picture = pictureFile(memory);
    std::string link;
    for (auto _ : state) benchmark::DoNotOptimize(link = pictureLink(picture, defaultLinkBase));
    state.counters["link chars"] = static_cast<double>(link.size());
}

}  // namespace

// Seven repetitions of each, taking turns with the others' at random; the summary sets the
// fastest repetition of a timelapse beside the fastest of the replay of the same session.
constexpr int programRuns = 7;
BENCHMARK(replay)->Name("replay")->Arg(10'000)->Arg(1'000'000)->Repetitions(programRuns)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(timelapseOf, plain, false)
    ->Name("timelapse")
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Repetitions(programRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(timelapseOf, pointer, true)
    ->Name("timelapse-pointer")
    ->Arg(1'000'000)
    ->Repetitions(programRuns)
    ->Unit(benchmark::kMillisecond);
// 0 blank, 1 a few shapes, 2 a dithered photo
BENCHMARK(linkOf)->Name("link")->DenseRange(0, 2)->Repetitions(3)->Unit(benchmark::kMicrosecond);
