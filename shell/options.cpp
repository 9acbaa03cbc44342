#include "shell/options.h"

#include <charconv>
#include <string_view>

#include "shell/tool_table.h"

const char* const usageText =
    "usage: zel [options] [PICTURE...]\n"
    "       zel convert [convert options] IN OUT | -o DIR IN...   (see zel convert --help)\n"
    "       zel timelapse [timelapse options] SCRIPT OUT.gif       (see zel timelapse --help)\n"
    "       zel link [--base URL] PICTURE | --read LINK OUT        (see zel link --help)\n"
    "\n"
    "A paint program for a 640 x 200 black-and-white screen. PICTURE words, joined by single\n"
    "spaces, name a picture file to load after the title.\n"
    "\n"
    "options:\n"
    "  --help               show this text and exit\n"
    "  --version            show the version and exit\n"
    "  --headless           run without a window; requires --script\n"
    "  --script FILE        take mouse and key input from FILE\n"
    "  --dump-screen FILE   when the run ends, write the 16,384 bytes of display memory\n"
    "                       (crosshair removed) to FILE\n"
    "  --tone-log FILE      write every queued tone to FILE, one line each\n"
    "  --png FILE           when the run ends, write the screen (crosshair removed) to FILE as\n"
    "                       a 1-bit 640 x 200 PNG\n"
    "  --record FILE        write every mouse poll and key read of the run to FILE as a script\n"
    "  --recovery-dir DIR   keep the unsaved picture against a crash in DIR (with a window the\n"
    "                       default is $XDG_STATE_HOME/zel/recovery, else\n"
    "                       ~/.local/state/zel/recovery; headless, nothing is kept without it)\n"
    "  --recover            load the newest picture an earlier run left unsaved there\n"
    "  --                   every later argument is a PICTURE word\n"
    "\n"
    "test hooks (for the test suite; they make the program fail on purpose):\n"
    "  --test-fail-tool N:ERR    dispatching tool N runs it, then raises error ERR\n"
    "  --test-fail-recovery ERR  the error screen raises error ERR once its text is shown\n"
    "  --image-memory BYTES      image buffers may hold at most BYTES at once\n"
    "  --fill-spans N            flood fills keep at most N pending spans\n"
    "\n"
    "exit status: 0 after Esc or at the end of a script, 1 when the program stops on a failure\n"
    "(or after Ctrl+C, or when no window can be opened), 2 for a bad option or script (or\n"
    "nothing to recover), 3 when a script stalls, 143 and 129 after SIGTERM and SIGHUP (the\n"
    "picture kept first).\n";

namespace {

[[noreturn]] void refuse(std::string_view option, std::string_view problem)
{
    throw OptionError("zel: option " + std::string(option) + ": " + std::string(problem) + " (see zel --help)");
}

long long wholeNumber(std::string_view option, std::string_view text, long long low, long long high)
{
    long long value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || problem != std::errc() || end != text.data() + text.size()) {
        refuse(option, "'" + std::string(text) + "' is not a whole number");
    }
    if (value < low || value > high) {
        refuse(option, std::to_string(value) + " is outside " + std::to_string(low) + " .. " + std::to_string(high));
    }
    return value;
}

ToolFailure toolFailure(std::string_view option, std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) refuse(option, "expects TOOL:ERROR, such as 12:7");
    return {static_cast<int>(wholeNumber(option, text.substr(0, colon), 1, highestToolNumber())),
            static_cast<int>(wholeNumber(option, text.substr(colon + 1), 1, 32767))};
}

void checkConsistent(const Options& options)
{
    if (options.headless && !options.scriptPath) refuse("--headless", "needs --script FILE");
    if (options.recover && !options.pictureWords.empty()) refuse("--recover", "takes the place of a PICTURE");
    if (options.recover && options.headless && !options.recoveryFolder) {
        refuse("--recover", "needs --recovery-dir DIR when headless");
    }
}

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.pictureWords.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string::npos) attached = argument.substr(equals + 1);

        auto flag = [&](bool& field) {
            if (attached) refuse(name, "takes no value");
            field = true;
        };
        auto value = [&](std::string_view what) -> std::string {
            if (attached) {
                if (attached->empty()) refuse(name, "needs " + std::string(what));
                return *attached;
            }
            if (i + 1 >= arguments.size()) refuse(name, "needs " + std::string(what));
            return arguments[++i];
        };

        if (name == "--help") {
            flag(options.help);
        } else if (name == "--version") {
            flag(options.version);
        } else if (name == "--headless") {
            flag(options.headless);
        } else if (name == "--script") {
            options.scriptPath = value("a file name");
        } else if (name == "--dump-screen") {
            options.dumpScreenPath = value("a file name");
        } else if (name == "--tone-log") {
            options.toneLogPath = value("a file name");
        } else if (name == "--png") {
            options.pngPath = value("a file name");
        } else if (name == "--record") {
            options.recordPath = value("a file name");
        } else if (name == "--recovery-dir") {
            options.recoveryFolder = value("a folder");
            if (options.recoveryFolder->empty()) refuse(name, "needs a folder");
        } else if (name == "--recover") {
            flag(options.recover);
        } else if (name == "--test-fail-tool") {
            options.toolFailure = toolFailure(name, value("TOOL:ERROR"));
        } else if (name == "--test-fail-recovery") {
            options.recoveryFailure = static_cast<int>(wholeNumber(name, value("an error number"), 1, 32767));
        } else if (name == "--image-memory") {
            options.imageMemoryBytes =
                static_cast<std::size_t>(wholeNumber(name, value("a number of bytes"), 0, 1LL << 30));
        } else if (name == "--fill-spans") {
            options.fillSpans = static_cast<std::size_t>(wholeNumber(name, value("a number of spans"), 1, 1LL << 24));
        } else {
            throw OptionError("zel: unknown option " + name + " (see zel --help)");
        }
    }
    if (!options.help && !options.version) checkConsistent(options);
    return options;
}

std::string joinedPictureWords(const Options& options)
{
    std::string text;
    for (std::size_t i = 0; i < options.pictureWords.size(); ++i) {
        if (i > 0) text += ' ';
        text += options.pictureWords[i];
    }
    return text;
}
