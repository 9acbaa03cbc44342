// The program: reads the command line, opens the host, runs the shell until the host or the
// shell ends the run, then writes the requested screen dump.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "base/display_memory.h"
#include "base/error.h"
#include "commands/timelapse_run.h"
#include "files/command_line.h"
#include "files/convert.h"
#include "files/file_replace.h"
#include "files/kept_copies.h"
#include "files/link_command.h"
#include "files/load.h"
#include "files/png_image.h"
#include "hosts/headless_host.h"
#include "hosts/picture_keeper.h"
#include "hosts/recording_host.h"
#include "hosts/recovery_folder.h"
#include "hosts/script.h"
#include "hosts/tone_log.h"
#include "hosts/window_loader.h"
#include "services/flood_fill.h"
#include "services/host_link.h"
#include "services/image_buffer.h"
#include "services/text_layer.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "shell/test_hooks.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

constexpr int badCommandLine = 2;
constexpr int failed = 1;

enum class ScreenFile { Dump, Png };

// Where the unsaved picture is kept: with a window by default, headless only when asked.
std::filesystem::path recoveryFolderOf(const Options& options)
{
    if (options.recoveryFolder) return *options.recoveryFolder;
    return options.headless ? std::filesystem::path() : defaultRecoveryFolder();
}

// Tells of pictures earlier runs left unsaved, or with --recover takes the newest as the
// command-line picture; false when the folder is refused or --recover finds none.
bool lookForLeftPictures(const Options& options, HostOptions& hostOptions)
{
    hostOptions.recoveryFolder = recoveryFolderOf(options);
    if (hostOptions.recoveryFolder.empty()) return !options.recover;
    if (const std::string refusal = readyRecoveryFolder(hostOptions.recoveryFolder, FolderMaking::LeaveMissing);
        !refusal.empty()) {
        std::cerr << "zel: " << refusal << "\n";
        return false;
    }
    tidyRecoveryFolder(hostOptions.recoveryFolder);
    const std::vector<LeftPicture> left = findLeftPictures(hostOptions.recoveryFolder);
    if (options.recover) {
        if (left.empty()) {
            std::cerr << "zel: --recover: no picture left unsaved by an earlier run in "
                      << hostOptions.recoveryFolder.string() << "\n";
            return false;
        }
        hostOptions.recovering = left.front();
        setCommandLineText(left.front().picture.string());
    } else if (!left.empty()) {
        std::cerr << leftPicturesNotice(left) << std::endl;
        hostOptions.leftUnsaved = left.front();
    }
    return true;
}

std::unique_ptr<Host> openHost(const Options& options, std::optional<Script> script, const HostOptions& hostOptions)
{
    if (options.headless) return makeHeadlessHost(std::move(*script), hostOptions);
    return openWindowHost(std::move(script), hostOptions);
}

void applyTestHooks(const Options& options)
{
    if (options.toolFailure) setToolFailure(options.toolFailure->tool, options.toolFailure->number);
    if (options.recoveryFailure) setRecoveryFailure(*options.recoveryFailure);
    if (options.imageMemoryBytes) setImageMemoryBudget(*options.imageMemoryBytes);
    if (options.fillSpans) setFillSpanCapacity(*options.fillSpans);
}

int runShell()
{
    try {
        startUp();
    } catch (const ProgramExit& exit) {
        return exit.status;
    } catch (const std::exception& error) {
        std::cerr << "zel: " << error.what() << "\n";
    }
    return failed;
}

// The screen's bytes or its PNG through the same atomic replacement as Save, so that a write that
// fails leaves no file and no earlier one changed; "" or what went wrong.
std::string writeScreenFile(const std::string& path, ScreenFile kind)
{
    try {
        const DisplayMemory& memory = displayMemoryForReading();
        const std::string bytes = kind == ScreenFile::Png
                                      ? encodePng(memory, PngLayout::ScreenPixels)
                                      : std::string(reinterpret_cast<const char*>(memory.data()), memory.size());
        const std::string_view pieces[] = {bytes};
        replaceFile(path, pieces, DeviceNameError::IllegalFunctionCall);
        return "";
    } catch (const ZelError& error) {
        return "error " + std::to_string(error.number());
    } catch (const PngError& error) {
        return error.what();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Conversion and links need neither the screen nor a host; a timelapse opens its own.
    const std::string_view command = argc >= 2 ? argv[1] : "";
    const std::vector<std::string> commandWords(argv + std::min(argc, 2), argv + argc);
    if (command == "convert") return runConvert(commandWords, std::cerr);
    if (command == "link") return runLink(commandWords, std::cout, std::cerr);
    if (command == "timelapse") return runTimelapse(commandWords, &runShell);

    Options options;
    std::optional<Script> script;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << usageText;
            return 0;
        }
        if (options.version) {
            std::cout << "zel " << ZEL_VERSION << "\n";
            return 0;
        }
        if (options.scriptPath) script = readScriptFile(*options.scriptPath);
    } catch (const OptionError& error) {
        std::cerr << error.what() << "\n";
        return badCommandLine;
    } catch (const ScriptError& error) {
        std::cerr << "zel: " << error.what() << "\n";
        return badCommandLine;
    }

    settleInterruptedSaves(std::cerr);
    HostOptions hostOptions;
    if (options.toneLogPath) hostOptions.toneLogPath = *options.toneLogPath;
    hostOptions.glyphOf = &glyph;
    setCommandLineText(joinedPictureWords(options));
    if (!lookForLeftPictures(options, hostOptions)) return badCommandLine;

    std::unique_ptr<Host> host;
    RecordingHost* recorder = nullptr;
    try {
        host = openHost(options, std::move(script), hostOptions);
        if (options.recordPath) {
            auto recording = std::make_unique<RecordingHost>(std::move(host), *options.recordPath);
            recorder = recording.get();
            host = std::move(recording);
        }
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << "\n";
        return failed;
    }
    bindHost(*host);
    applyTestHooks(options);

    int status = runShell();
    if ((options.dumpScreenPath || options.pngPath) && crosshairShown()) removeCrosshair();
    if (options.dumpScreenPath) {
        if (const std::string problem = writeScreenFile(*options.dumpScreenPath, ScreenFile::Dump); !problem.empty()) {
            std::cerr << "zel: cannot write the screen dump " << *options.dumpScreenPath << " (" << problem << ")\n";
            if (status == 0) status = failed;
        }
    }
    if (options.pngPath) {
        if (const std::string problem = writeScreenFile(*options.pngPath, ScreenFile::Png); !problem.empty()) {
            std::cerr << "zel: cannot write the PNG " << *options.pngPath << " (" << problem << ")\n";
            if (status == 0) status = failed;
        }
    }
    if (ToneLog* toneLog = runningToneLog(); toneLog && !toneLog->finish()) {
        std::cerr << "zel: cannot write the tone log " << toneLog->path() << "\n";
        if (status == 0) status = failed;
    }
    if (recorder && !recorder->finish()) {
        std::cerr << "zel: cannot write the recording " << *options.recordPath << "\n";
        if (status == 0) status = failed;
    }
    return status;
}
