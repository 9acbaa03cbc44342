#include "commands/timelapse_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "base/display_memory.h"
#include "files/command_line.h"
#include "files/stopping_signals.h"
#include "files/streamed_output.h"
#include "files/timelapse.h"
#include "files/write_redirection.h"
#include "hosts/headless_host.h"
#include "services/host_link.h"
#include "services/text_layer.h"
#include "state/crosshair.h"

const char* const timelapseUsageText =
    "usage: zel timelapse [--speed N] [--fps N] [--scale 1|2] [--pointer] SCRIPT OUT.gif [PICTURE...]\n"
    "\n"
    "Replays SCRIPT without a window, as --headless --script does (PICTURE words naming the picture\n"
    "loaded after the title, as on the command line), and writes an animated GIF of\n"
    "the screen as it changed: the 640 x 480 square-pixel view, black and white. One script event\n"
    "is 1/60 s of the session. Files the session writes go to a private temporary folder that is\n"
    "removed afterwards; its dumps are skipped. OUT.gif appears only once it is complete.\n"
    "\n"
    "  --speed N    play the session N times faster (default 8, 1 .. 10000)\n"
    "  --fps N      at most N frames a second (default 25, 1 .. 50)\n"
    "  --scale 2    1280 x 960 instead of 640 x 480\n"
    "  --pointer    show the crosshair (left out by default)\n"
    "\n"
    "exit status: 0 when the GIF is written, 1 when OUT cannot be written or the program stops on a\n"
    "failure, 2 for a bad command line or script, 3 when the script stalls.\n";

namespace {

constexpr int badCommandLine = 2;
constexpr int failed = 1;

struct UsageError {
    std::string text;
};

struct TimelapseOptions {
    TimelapseSettings settings;
    bool pointer = false;
    bool help = false;
    std::vector<std::string> files;
};

int wholeNumber(const std::string& option, const std::string& text, int low, int high)
{
    int value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || problem != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError{"option " + option + ": '" + text + "' is not a whole number in " + std::to_string(low) +
                         " .. " + std::to_string(high)};
    }
    return value;
}

TimelapseOptions parseTimelapseOptions(const std::vector<std::string>& arguments)
{
    TimelapseOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError{"option " + word + ": needs a number"};
            return arguments[++i];
        };
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            options.files.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help") {
            options.help = true;
        } else if (word == "--speed") {
            options.settings.speed = wholeNumber(word, value(), 1, 10000);
        } else if (word == "--fps") {
            options.settings.framesPerSecond = wholeNumber(word, value(), 1, 50);
        } else if (word == "--scale") {
            options.settings.scale = wholeNumber(word, value(), 1, 2);
        } else if (word == "--pointer") {
            options.pointer = true;
        } else {
            throw UsageError{"unknown option " + word};
        }
    }
    if (!options.help && options.files.size() < 2) throw UsageError{"give SCRIPT and OUT.gif"};
    return options;
}

// What a stopping signal takes away while a timelapse runs: the GIF not yet named, and the
// replay's folder with what the replay wrote into it (files, in folders one level down).
struct LeftOnStop {
    char gif[PATH_MAX] = {};
    int folder = -1;
    char folderPath[PATH_MAX] = {};
};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: each timelapse fills it before its guard
LeftOnStop leftOnStop;

#if defined(__linux__)
bool isDotEntry(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// Removes the files of an open folder and, `depth` levels down, its folders, with calls a signal
// handler may make. Entries removed while the folder is read may hide others: it is read again
// until a pass removes nothing.
void removeEntries(int folder, int depth)
{
    alignas(dirent64) char buffer[2048];
    for (bool removed = true; removed;) {
        removed = false;
        lseek(folder, 0, SEEK_SET);
        for (long bytes = 0; (bytes = getdents64(folder, buffer, sizeof buffer)) > 0;) {
            for (long at = 0; at < bytes;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                if (isDotEntry(entry->d_name)) continue;
                int flags = 0;
                if (entry->d_type == DT_DIR && depth > 0) {
                    const int inner = openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (inner >= 0) removeEntries(inner, depth - 1);
                    if (inner >= 0) close(inner);
                    flags = AT_REMOVEDIR;
                }
                if (unlinkat(folder, entry->d_name, flags) == 0) removed = true;
            }
        }
    }
}
#else
// The page's timelapse runs in a worker that no signal stops.
void removeEntries(int, int) {}
#endif

void removeLeftOnStop()
{
    if (leftOnStop.gif[0]) unlink(leftOnStop.gif);
    if (leftOnStop.folder < 0) return;
    removeEntries(leftOnStop.folder, 1);
    rmdir(leftOnStop.folderPath);
}

void copyPath(char (&to)[PATH_MAX], const std::string& path)
{
    if (path.size() < sizeof to) std::memcpy(to, path.c_str(), path.size() + 1);
}

// A timelapse stopped by a signal leaves nothing behind.
class TimelapseStopGuard {
public:
    TimelapseStopGuard(const std::string& gif, const std::string& folder)
    {
        copyPath(leftOnStop.gif, gif);
        copyPath(leftOnStop.folderPath, folder);
        leftOnStop.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~TimelapseStopGuard()
    {
        if (leftOnStop.folder >= 0) close(leftOnStop.folder);
        leftOnStop = LeftOnStop{};
    }
    TimelapseStopGuard(const TimelapseStopGuard&) = delete;
    TimelapseStopGuard& operator=(const TimelapseStopGuard&) = delete;

private:
    StoppingSignalGuard signals_{removeLeftOnStop};
};

// A folder of the replay's own, removed with everything the replay wrote into it.
class PrivateFolder {
public:
    PrivateFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zel-timelapse-XXXXXX";
        if (!mkdtemp(pattern.data())) throw OutputError("cannot make a private folder for the replay in " + pattern);
        path_ = pattern;
        redirectWritesInto(path_);
    }
    ~PrivateFolder()
    {
        redirectWritesInto("");
        // Most replays write nothing: the empty folder goes at once, without a look inside.
        if (rmdir(path_.c_str()) == 0) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int runTimelapse(const std::vector<std::string>& arguments, int (*runProgram)())
{
    TimelapseOptions options;
    try {
        options = parseTimelapseOptions(arguments);
    } catch (const UsageError& error) {
        std::cerr << "zel timelapse: " << error.text << " (see zel timelapse --help)\n";
        return badCommandLine;
    }
    if (options.help) {
        std::cout << timelapseUsageText;
        return 0;
    }
    std::optional<Script> script;
    try {
        script = readScriptFile(options.files[0]);
    } catch (const ScriptError& error) {
        std::cerr << "zel: " << error.what() << "\n";
        return badCommandLine;
    }
    try {
        StreamedOutput out(options.files[1]);
        const PrivateFolder folder;
        const TimelapseStopGuard stopGuard(out.temporaryPath(), folder.path());
        Timelapse timelapse(options.settings, [&out](std::string_view bytes) { out.write(bytes); });
        // The screen as the GIF shows it, looked at where it is, without a copy.
        const auto lookAtScreen = [&](const std::function<void(const DisplayMemory&)>& look) {
            if (options.pointer) look(displayMemoryForReading());
            else lookWithoutCrosshair(look);
        };

        HostOptions hostOptions;
        hostOptions.glyphOf = &glyph;
        hostOptions.dumps = ScriptDumps::Skipped;
        hostOptions.beforeRead = [&](std::uint64_t eventsTaken) {
            if (!timelapse.due(eventsTaken)) return;
            lookAtScreen([&](const DisplayMemory& screen) { timelapse.sample(eventsTaken, screen); });
        };
        std::string pictureWords;
        for (std::size_t i = 2; i < options.files.size(); ++i) pictureWords += (i > 2 ? " " : "") + options.files[i];
        setCommandLineText(pictureWords);
        const std::unique_ptr<Host> host = makeHeadlessHost(std::move(*script), hostOptions);
        bindHost(*host);
        const int status = runProgram();
        if (status != 0) return status;
        lookAtScreen([&](const DisplayMemory& screen) { timelapse.finish(screen); });
        out.commit();
        return 0;
    } catch (const OutputError& error) {
        std::cerr << "zel timelapse: " << error.what() << "\n";
        return failed;
    }
}
