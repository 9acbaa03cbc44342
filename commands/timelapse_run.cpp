#include "commands/timelapse_run.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "base/display_memory.h"
#include "files/command_line.h"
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
