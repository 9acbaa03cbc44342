// Headless replays of whole scripts by the program beside a loop that only reads and parses the
// same script, and the peak memory of replays whose keys are all typed ahead beside that of a
// ten-event script. The scripts are written once into a temporary folder.
#include "bench/hosts/replay_bench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/script.h"

extern char** environ;

namespace {

class ScriptFolder {
public:
    ScriptFolder() : path_(std::filesystem::temp_directory_path() / ("zel-replay-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path_);
        write("moves-1M.txt", [](std::ofstream& out) {
            out << "key Space\n";
            for (int i = 1; i <= 1'000'000; ++i) out << "move " << (i * 7) % 640 << ' ' << 1 + (i * 3) % 199 << '\n';
        });
        // Keys typed ahead during a drag of the free-hand tool, read one a pass of the main loop after.
        const std::string drag = "key Space\nmove 400 55\ndown right\nup\nmove 100 100\ndown left\n";
        write("keys-4M.txt", [&](std::ofstream& out) {
            out << drag;
            for (int i = 0; i < 4'000'000; ++i) out << "key x\n";
            out << "up\n";
        });
        write("type-24MB.txt", [&](std::ofstream& out) {
            out << drag;
            const std::string line = "type " + std::string(65530, 'x') + "\n";
            for (int i = 0; i < 24'000'000 / 65530; ++i) out << line;
            out << "up\n";
        });
        write("ten-events.txt", [](std::ofstream& out) {
            out << "key Space\nmove 100 100\ndown left\nmove 110 110\nup\nmove 1 1\nmove 2 2\nmove 3 3\nmove 4 4\n"
                   "move 5 5\n";
        });
    }
    ~ScriptFolder() { std::filesystem::remove_all(path_); }
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    template <typename Writer>
    void write(const std::string& name, Writer writer)
    {
        std::ofstream out(path_ / name);
        writer(out);
        if (!out) throw std::runtime_error("cannot write " + name);
    }

    std::filesystem::path path_;
};

const ScriptFolder& scripts()
{
    static const ScriptFolder folder;
    return folder;
}

// The program run headless on the script, its output thrown away; its exit status.
int run(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + words[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> replayOf(const std::string& script)
{
    return {ZEL_BENCH_PROGRAM, "--headless", "--script", script};
}

void timedReplay(benchmark::State& state, const char* name)
{
    const std::string script = scripts().file(name);
    for (auto _ : state)
        if (run(replayOf(script)) != 0) state.SkipWithError("the replay failed");
}

// Peak resident kilobytes of a replay, or -1 when it fails. A child's peak counts its parent's
// memory from before the program started, so the replay is started by time(1), which is small.
long peakKilobytesOf(const std::string& script)
{
    const std::string report = scripts().file("peak.txt");
    std::vector<std::string> words = {"/usr/bin/time", "-f", "%M", "-o", report};
    for (const std::string& word : replayOf(script)) words.push_back(word);
    if (run(words) != 0) return -1;
    std::ifstream in(report);
    long kilobytes = -1;
    in >> kilobytes;
    return kilobytes;
}

void readAndParse(benchmark::State& state, const char* name)
{
    const std::string path = scripts().file(name);
    for (auto _ : state) {
        Script script = readScriptFile(path);
        std::size_t events = 0;
        while (script.nextEvent()) ++events;
        benchmark::DoNotOptimize(events);
    }
}

}  // namespace

void registerReplayBenchmarks(int repetitions)
{
    benchmark::RegisterBenchmark("replay/moves-1M", timedReplay, "moves-1M.txt")->Repetitions(repetitions);
    benchmark::RegisterBenchmark("read-and-parse/moves-1M", readAndParse, "moves-1M.txt")->Repetitions(repetitions);
}

void printTypedAheadMemory()
{
    const long floor = peakKilobytesOf(scripts().file("ten-events.txt"));
    std::printf("\n%-54s %12s %12s %8s %8s\n", "peak memory / ten-event script", "figure KB", "peer KB", "ratio",
                "goal");
    for (const char* name : {"keys-4M.txt", "type-24MB.txt"}) {
        const long peak = peakKilobytesOf(scripts().file(name));
        const double ratio = static_cast<double>(peak) / static_cast<double>(floor);
        char what[64];
        std::snprintf(what, sizeof what, "replay of %s, every key typed ahead", name);
        std::printf("%-54s %12ld %12ld %8.3f %8s\n", what, peak, floor, ratio,
                    peak < 0 || floor < 0 ? "FAILED"
                    : ratio <= 2          ? "<= 2.00"
                                          : "<= 2.00 MISSED");
    }
}
