// Conversion timings for 1,000 pictures to PNG and back: in memory (encode and decode only) and
// as the convert subcommand does it with files (read, encode, write atomically, and back), beside
// the plain picture-file reads and writes of the same pictures as the peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/display_memory.h"
#include "files/convert.h"
#include "files/picture_file.h"
#include "files/png_image.h"
#include "services/raster_screen.h"

namespace {

constexpr int pictureCount = 1000;

// Drawings of boxes, circles and lines; every seventh is noise, the hardest case to compress.
std::vector<DisplayMemory> makePictures()
{
    std::vector<DisplayMemory> pictures;
    std::mt19937 random(1000);
    std::uniform_int_distribution<int> column(0, 639);
    std::uniform_int_distribution<int> row(0, 199);
    for (int i = 0; i < pictureCount; ++i) {
        DisplayMemory& screen = displayMemory();
        screen.fill(0);
        if (i % 7 == 6) {
            for (int at = 0; at < displayMemoryBytes; ++at) screen[at] = static_cast<std::uint8_t>(random());
        } else {
            for (int shape = 0; shape < 12; ++shape) {
                const int x1 = column(random), y1 = row(random), x2 = column(random), y2 = row(random);
                switch (shape % 4) {
                case 0: drawBox(x1, y1, x2, y2, 1); break;
                case 1: fillBox(x1, y1, x1 + (x2 % 90), y1 + (y2 % 40), 1); break;
                case 2: drawCircle(x1, y1, static_cast<float>(1 + x2 % 80), 1); break;
                default: drawLine(x1, y1, x2, y2, 1); break;
                }
            }
        }
        pictures.push_back(screen);
    }
    return pictures;
}

const std::vector<DisplayMemory>& pictures()
{
    static const std::vector<DisplayMemory> made = makePictures();
    return made;
}

void setPictureCounters(benchmark::State& state)
{
    state.counters["pictures/s"] =
        benchmark::Counter(static_cast<double>(pictureCount), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ThousandPicturesToPngAndBackInMemory(benchmark::State& state)
{
    std::size_t pngBytes = 0;
    for (auto _ : state) {
        pngBytes = 0;
        for (const DisplayMemory& picture : pictures()) {
            const std::string png = encodePng(picture, PngLayout::ScreenPixels);
            pngBytes += png.size();
            benchmark::DoNotOptimize(decodePng(png, Reduction::Threshold));
        }
    }
    setPictureCounters(state);
    state.counters["PNG bytes/picture"] = static_cast<double>(pngBytes) / pictureCount;
}
BENCHMARK(BM_ThousandPicturesToPngAndBackInMemory)->Unit(benchmark::kMillisecond)->Repetitions(3);

// A folder of the benchmark's own with the pictures as files, removed at the end.
class PictureFolder {
public:
    PictureFolder()
    {
        root_ = std::filesystem::temp_directory_path() / ("zel-convert-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "pictures");
        std::filesystem::create_directories(root_ / "png");
        std::filesystem::create_directories(root_ / "back");
        for (int i = 0; i < pictureCount; ++i) {
            displayMemory() = pictures()[static_cast<std::size_t>(i)];
            const std::string name = (root_ / "pictures" / ("p" + std::to_string(i) + ".pic")).string();
            writePictureFile(name);
            pictureNames_.push_back(name);
            pngNames_.push_back((root_ / "png" / ("p" + std::to_string(i) + ".png")).string());
        }
    }
    ~PictureFolder() { std::filesystem::remove_all(root_); }
    std::string folder(const char* name) const { return (root_ / name).string(); }
    const std::vector<std::string>& pictureNames() const { return pictureNames_; }
    const std::vector<std::string>& pngNames() const { return pngNames_; }

private:
    std::filesystem::path root_;
    std::vector<std::string> pictureNames_;
    std::vector<std::string> pngNames_;
};

std::vector<std::string> batch(const std::string& folder, const std::vector<std::string>& inputs)
{
    std::vector<std::string> arguments{"-o", folder};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    return arguments;
}

void BM_ThousandPictureFilesToPngFilesAndBack(benchmark::State& state)
{
    const PictureFolder files;
    const auto toPng = batch(files.folder("png"), files.pictureNames());
    const auto back = batch(files.folder("back"), files.pngNames());
    std::ostringstream errors;
    for (auto _ : state) {
        if (runConvert(toPng, errors) != 0 || runConvert(back, errors) != 0) {
            state.SkipWithError(errors.str().c_str());
            break;
        }
    }
    setPictureCounters(state);
}
BENCHMARK(BM_ThousandPictureFilesToPngFilesAndBack)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The peer: the same thousand pictures only read and saved again as picture files.
void BM_ThousandPictureFilesReadAndSaved(benchmark::State& state)
{
    const PictureFolder files;
    const std::string again = files.folder("back");
    for (auto _ : state) {
        for (int i = 0; i < pictureCount; ++i) {
            readPictureFile(files.pictureNames()[static_cast<std::size_t>(i)]);
            writePictureFile(again + "/p" + std::to_string(i) + ".pic");
        }
    }
    setPictureCounters(state);
}
BENCHMARK(BM_ThousandPictureFilesReadAndSaved)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace
