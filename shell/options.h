// The command line: zel [options] [PICTURE...]. parseOptions refuses a bad option with
// OptionError, whose message names the option and the problem; it touches nothing else.
#pragma once
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ToolFailure {
    int tool;
    int number;
};

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::optional<std::string> scriptPath;
    std::optional<std::string> dumpScreenPath;
    std::optional<std::string> toneLogPath;
    std::optional<std::string> pngPath;
    std::optional<std::string> recordPath;
    std::optional<std::string> recoveryFolder;
    bool recover = false;
    std::vector<std::string> pictureWords;  // the non-option arguments, in order

    // Test hooks.
    std::optional<ToolFailure> toolFailure;
    std::optional<int> recoveryFailure;
    std::optional<std::size_t> imageMemoryBytes;
    std::optional<std::size_t> fillSpans;
};

Options parseOptions(const std::vector<std::string>& arguments);

// The command-line text: the picture words joined by single spaces.
std::string joinedPictureWords(const Options& options);

extern const char* const usageText;
