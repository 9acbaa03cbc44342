// Any command line, the arguments separated by zero bytes. The options are accepted or refused
// with an OptionError that says "zel:" first; accepted ones are consistent (headless runs have a
// script, failure hooks name a tool 1 .. 21), and the picture words joined keep every word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/options.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) arguments.emplace_back();
        else arguments.back() += static_cast<char>(data[i]);
    }
    try {
        const Options options = parseOptions(arguments);
        if (!options.help && !options.version)
            fuzzCheck(!options.headless || options.scriptPath.has_value(), "a headless run without a script");
        if (options.toolFailure)
            fuzzCheck(options.toolFailure->tool >= 1 && options.toolFailure->tool <= 21, "a failure hook for no tool");
        std::size_t letters = 0;
        for (const auto& word : options.pictureWords) letters += word.size();
        const std::size_t gaps = options.pictureWords.empty() ? 0 : options.pictureWords.size() - 1;
        fuzzCheck(joinedPictureWords(options).size() == letters + gaps, "picture words lost in joining");
    } catch (const OptionError& refused) {
        fuzzCheck(std::string(refused.what()).rfind("zel: ", 0) == 0, "a refusal that does not start with zel:");
    }
    return 0;
}
