#include "files/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/file_access.h"
#include "files/file_replace.h"
#include "files/picture_file.h"
#include "files/png_image.h"

const char* const convertUsageText =
    "usage: zel convert [--view] [--dither[=ordered|diffusion]] IN OUT\n"
    "       zel convert [--view] [--dither[=ordered|diffusion]] -o DIR IN...\n"
    "\n"
    "A PNG input (a .png name or a PNG signature) becomes a picture file; any other input is read\n"
    "as a picture file and becomes a 1-bit PNG of 640 x 200 screen pixels. With -o each output is\n"
    "DIR/NAME.pic or DIR/NAME.png after the input's name.\n"
    "\n"
    "  --view             write the PNG as 640 x 480 square pixels, as the screen looks\n"
    "  --dither           reduce grey by Floyd-Steinberg diffusion instead of a threshold\n"
    "  --dither=ordered   reduce grey by an 8 x 8 ordered dither\n"
    "  --dither=diffusion the same as --dither\n"
    "  -o DIR             write the outputs into the folder DIR\n"
    "\n"
    "exit status: 0 when every input was converted, 1 when any failed (one line each), 2 for a\n"
    "bad command line.\n";

namespace {

constexpr int badCommandLine = 2;

struct UsageError {
    std::string text;
};

struct ConvertFailure {
    std::string reason;
};

struct ConvertOptions {
    PngLayout layout = PngLayout::ScreenPixels;
    Reduction reduction = Reduction::Threshold;
    std::optional<std::string> outputFolder;
    std::vector<std::string> files;
    bool help = false;
};

ConvertOptions parseConvertOptions(const std::vector<std::string>& arguments)
{
    ConvertOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            options.files.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help") {
            options.help = true;
        } else if (word == "--view") {
            options.layout = PngLayout::SquarePixels;
        } else if (word == "--dither" || word == "--dither=diffusion") {
            options.reduction = Reduction::Diffusion;
        } else if (word == "--dither=ordered") {
            options.reduction = Reduction::Ordered;
        } else if (word.starts_with("--dither=")) {
            throw UsageError{"option --dither: '" + word.substr(9) + "' is not ordered or diffusion"};
        } else if (word == "-o") {
            if (i + 1 >= arguments.size()) throw UsageError{"option -o: needs a folder"};
            options.outputFolder = arguments[++i];
        } else {
            throw UsageError{"unknown option " + word};
        }
    }
    if (options.help) return options;
    if (options.outputFolder) {
        std::error_code failed;
        if (!std::filesystem::is_directory(*options.outputFolder, failed)) {
            throw UsageError{"option -o: " + *options.outputFolder + " is not a folder"};
        }
        if (options.files.empty()) throw UsageError{"no input given"};
    } else if (options.files.size() != 2) {
        throw UsageError{"give IN OUT, or -o DIR and one or more inputs"};
    }
    return options;
}

bool hasPngName(const std::string& name)
{
    const std::string extension = std::filesystem::path(name).extension().string();
    if (extension.size() != 4) return false;
    std::string lower;
    for (const char c : extension) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == ".png";
}

// An input opened without waiting (a pipe with no writer would hold the program up) and checked
// to be a regular file before anything is read from it.
class InputFile {
public:
    explicit InputFile(const std::string& name)
        : descriptor_(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
    {
        struct stat status {};
        if (descriptor_ < 0 ? stat(name.c_str(), &status) != 0 : fstat(descriptor_, &status) != 0) {
            if (errno == ENOENT) throw ConvertFailure{"no such file"};
            throw ConvertFailure{std::string("cannot be read (") + std::strerror(errno) + ")"};
        }
        if (S_ISDIR(status.st_mode)) throw ConvertFailure{"is a folder"};
        if (!S_ISREG(status.st_mode)) throw ConvertFailure{"is not a file (a device, pipe or socket)"};
        if (descriptor_ < 0) throw ConvertFailure{std::string("cannot be read (") + std::strerror(errno) + ")"};
    }
    ~InputFile() { close(descriptor_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// A PNG name, or the PNG signature at the start of a regular file.
bool isPngInput(const std::string& name)
{
    if (hasPngName(name)) return true;
    try {
        const InputFile file(name);
        char start[8] = {};
        const ssize_t got = read(file.descriptor(), start, sizeof start);
        return got > 0 && startsLikePng(std::string_view(start, static_cast<std::size_t>(got)));
    } catch (const ConvertFailure&) {
        return false;
    }
}

struct Job {
    std::string input;
    std::string output;
    bool fromPng;
};

std::string outputNameFor(const std::string& input, bool fromPng, const std::string& folder)
{
    const std::filesystem::path stem = std::filesystem::path(input).stem();
    return (std::filesystem::path(folder) / stem).string() + (fromPng ? ".pic" : ".png");
}

std::string described(const ZelError& error)
{
    const char* reason = fileErrorReason(error.number());
    return std::string(reason ? reason : "failed") + " (error " + std::to_string(error.number()) + ")";
}

DisplayMemory decodedPng(const Job& job, Reduction reduction)
{
    try {
        const InputFile file(job.input);
        return decodePngFile(file.descriptor(), reduction);
    } catch (const PngError& error) {
        throw ConvertFailure{error.what()};
    }
}

// PNG inputs decoded and reduced ahead of the writing, on up to one thread a processor, each
// thread keeping its buffers from image to image; a few dozen pictures at most wait to be taken.
class DecodingThreads {
public:
    DecodingThreads(const std::vector<Job>& jobs, Reduction reduction) : reduction_(reduction)
    {
        for (const Job& job : jobs) {
            positionOf_.push_back(inputs_.size());
            if (job.fromPng) inputs_.push_back(&job);
        }
        results_.resize(inputs_.size());
        const std::size_t processors = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
        for (std::size_t i = 0; i < std::min(processors, inputs_.size()); ++i) threads_.emplace_back([this] { run(); });
    }
    ~DecodingThreads()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
            room_.notify_all();
        }
        for (std::thread& thread : threads_) thread.join();
    }
    DecodingThreads(const DecodingThreads&) = delete;
    DecodingThreads& operator=(const DecodingThreads&) = delete;

    // The picture of the job's PNG input once it is decoded; its failure is thrown. The jobs are
    // taken in their order, some perhaps left out.
    DisplayMemory take(std::size_t job)
    {
        std::unique_lock lock(mutex_);
        const std::size_t at = positionOf_[job];
        taken_ = at + 1;
        done_.wait(lock, [&] { return results_[at] != nullptr; });
        const std::unique_ptr<Result> result = std::move(results_[at]);
        room_.notify_all();
        if (!result->failure.empty()) throw ConvertFailure{result->failure};
        return result->picture;
    }

private:
    static constexpr std::size_t aheadAtMost = 64;
    struct Result {
        DisplayMemory picture{};
        std::string failure;
    };

    void run()
    {
        while (true) {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [this] { return ending_ || next_ >= inputs_.size() || next_ < taken_ + aheadAtMost; });
            if (ending_ || next_ >= inputs_.size()) return;
            const std::size_t at = next_++;
            lock.unlock();
            auto result = std::make_unique<Result>();
            try {
                result->picture = decodedPng(*inputs_[at], reduction_);
            } catch (const ConvertFailure& failure) {
                result->failure = failure.reason;
            } catch (const std::bad_alloc&) {
                result->failure = "out of memory";
            }
            lock.lock();
            results_[at] = std::move(result);
            done_.notify_all();
        }
    }

    Reduction reduction_;
    std::vector<const Job*> inputs_;
    std::vector<std::size_t> positionOf_;  // of each job, among the PNG inputs
    std::vector<std::unique_ptr<Result>> results_;
    std::size_t next_ = 0;
    std::size_t taken_ = 0;
    bool ending_ = false;
    std::mutex mutex_;
    std::condition_variable done_;
    std::condition_variable room_;
    std::vector<std::thread> threads_;
};

DisplayMemory readInput(std::size_t index, const Job& job, DecodingThreads& decoding)
{
    if (job.fromPng) return decoding.take(index);
    try {
        // Load's numbers would call a folder a refused access.
        struct stat status {};
        if (stat(job.input.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw ConvertFailure{"is a folder"};
        DisplayMemory& screen = displayMemory();
        screen.fill(0);
        readPictureFile(job.input);
        return screen;
    } catch (const ZelError& error) {
        throw ConvertFailure{described(error)};
    }
}

// The picture goes through the program's one screen, so it is read and written exactly as
// Load and Save do it. What remains of writing a new output is returned.
PendingReplacement convertJob(std::size_t index, const Job& job, const ConvertOptions& options,
                              DecodingThreads& decoding)
{
    const DisplayMemory picture = readInput(index, job, decoding);
    try {
        if (job.fromPng) {
            displayMemory() = picture;
            return startReplaceFile(job.output, pictureFilePieces(), DeviceNameError::IllegalFunctionCall);
        }
        const std::string png = encodePng(picture, options.layout);
        const std::string_view pieces[] = {png};
        return startReplaceFile(job.output, pieces, DeviceNameError::IllegalFunctionCall);
    } catch (const ZelError& error) {
        throw ConvertFailure{"cannot write " + job.output + ": " + described(error)};
    }
}

// Outputs are flushed and linked in on a few threads: the file system then commits several
// flushes together, where one after another each would wait for the disk by itself. Each
// output is whole on the disk before its name appears.
class FlushingThreads {
public:
    explicit FlushingThreads(std::vector<std::string>& failures) : failures_(failures)
    {
        for (int i = 0; i < threadCount; ++i) threads_.emplace_back([this] { run(); });
    }
    ~FlushingThreads() { finishAll(); }
    FlushingThreads(const FlushingThreads&) = delete;
    FlushingThreads& operator=(const FlushingThreads&) = delete;

    // Waits while many outputs are queued, so that their open files stay few.
    void add(std::size_t job, std::string output, PendingReplacement replacement)
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < longestQueue; });
        queue_.push_back({job, std::move(output), std::move(replacement)});
        ready_.notify_one();
    }

    void finishAll()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
            ready_.notify_all();
        }
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

private:
    static constexpr int threadCount = 8;
    static constexpr std::size_t longestQueue = 32;
    struct Work {
        std::size_t job;
        std::string output;
        PendingReplacement replacement;
    };

    void run()
    {
        while (true) {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Work work = std::move(queue_.front());
            queue_.pop_front();
            room_.notify_one();
            lock.unlock();
            try {
                work.replacement.finish();
            } catch (const ZelError& error) {
                const std::lock_guard failed(mutex_);
                failures_[work.job] = "cannot write " + work.output + ": " + described(error);
            }
        }
    }

    std::vector<std::string>& failures_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Work> queue_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identityOf(const std::string& name)
{
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

int runConvert(const std::vector<std::string>& arguments, std::ostream& errors)
{
    ConvertOptions options;
    try {
        options = parseConvertOptions(arguments);
    } catch (const UsageError& error) {
        errors << "zel convert: " << error.text << " (see zel convert --help)\n";
        return badCommandLine;
    }
    if (options.help) {
        std::cout << convertUsageText;
        return 0;
    }

    std::vector<std::string> inputs = options.files;
    std::vector<Job> jobs;
    if (!options.outputFolder) {
        inputs.pop_back();
        jobs.push_back({inputs[0], options.files[1], isPngInput(inputs[0])});
    } else {
        for (const std::string& input : inputs) {
            const bool fromPng = isPngInput(input);
            jobs.push_back({input, outputNameFor(input, fromPng, *options.outputFolder), fromPng});
        }
    }

    std::set<FileIdentity> inputFiles;
    for (const std::string& input : inputs) {
        if (const auto identity = identityOf(input)) inputFiles.insert(*identity);
    }
    std::vector<std::string> failures(jobs.size());
    std::set<std::string> outputs;
#if defined(__GLIBC__)
    // Memory freed after each picture stays with the process: handed back, each time it would
    // have the system interrupt the processors of the flushing threads to forget its pages.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    {
        // Each output is flushed before it is put in place; its folder is flushed once at the end,
        // after the threads have put every output in place.
        const DeferredFolderFlushes folderFlushes;
        FlushingThreads flushing(failures);
        DecodingThreads decoding(jobs, options.reduction);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const Job& job = jobs[i];
            const auto existing = identityOf(job.output);
            if (existing && inputFiles.contains(*existing)) {
                failures[i] = "its output " + job.output + " would overwrite an input";
            } else if (outputs.contains(job.output)) {
                failures[i] = "its output " + job.output + " is an earlier input's output";
            } else {
                try {
                    flushing.add(i, job.output, convertJob(i, job, options, decoding));
                    outputs.insert(job.output);
                } catch (const ConvertFailure& failure) {
                    failures[i] = failure.reason;
                }
            }
        }
        flushing.finishAll();
    }
    int status = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (failures[i].empty()) continue;
        errors << jobs[i].input << ": " << failures[i] << "\n";
        status = 1;
    }
    return status;
}
