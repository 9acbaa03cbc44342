#include "files/link_command.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <optional>

#include "base/error.h"
#include "files/file_access.h"
#include "files/file_replace.h"
#include "files/picture_file.h"
#include "files/picture_link.h"

const char* const linkUsageText =
    "usage: zel link [--base URL] PICTURE\n"
    "       zel link --read LINK OUT\n"
    "\n"
    "Prints a link that opens the picture file PICTURE in ZEL's page, the picture compressed into\n"
    "the link itself (after #pic=, which browsers never send to a server). With --read, writes the\n"
    "picture a link carries (the whole link or the data after #pic=) to the picture file OUT.\n"
    "\n"
    "  --base URL   the page's address (default http://127.0.0.1:8640/, where make serve serves it)\n"
    "\n"
    "exit status: 0 when done, 1 when the picture, the link or OUT fails (one line), 2 for a bad\n"
    "command line.\n";

namespace {

constexpr int badCommandLine = 2;
constexpr int failed = 1;

struct UsageError {
    std::string text;
};

struct LinkOptions {
    std::string base{defaultLinkBase};
    bool read = false;
    bool help = false;
    std::vector<std::string> words;
};

LinkOptions parseLinkOptions(const std::vector<std::string>& arguments)
{
    LinkOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            options.words.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help") {
            options.help = true;
        } else if (word == "--read") {
            options.read = true;
        } else if (word == "--base") {
            if (i + 1 >= arguments.size()) throw UsageError{"option --base: needs an address"};
            options.base = arguments[++i];
        } else {
            throw UsageError{"unknown option " + word};
        }
    }
    if (options.help) return options;
    if (options.read && options.words.size() != 2) throw UsageError{"--read: give LINK and OUT"};
    if (!options.read && options.words.size() != 1) throw UsageError{"give one PICTURE"};
    return options;
}

std::string described(const ZelError& error)
{
    const char* reason = fileErrorReason(error.number());
    return std::string(reason ? reason : "failed") + " (error " + std::to_string(error.number()) + ")";
}

// The bytes of a picture file, read as Load reads one: only a whole picture file is taken.
std::string pictureBytes(const std::string& name)
{
    ReadableFile file = openForReading(name, DeviceNameError::IllegalFunctionCall);
    std::array<std::uint8_t, pictureFileBytes + 1> bytes{};
    const std::size_t got = file.read(bytes);
    std::string picture(reinterpret_cast<const char*>(bytes.data()), got);
    if (!isPictureFile(picture)) throw LinkError("is not a picture file");
    return picture;
}

}  // namespace

int runLink(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors)
{
    LinkOptions options;
    try {
        options = parseLinkOptions(arguments);
    } catch (const UsageError& error) {
        errors << "zel link: " << error.text << " (see zel link --help)\n";
        return badCommandLine;
    }
    if (options.help) {
        out << linkUsageText;
        return 0;
    }
    const std::string& subject = options.read ? options.words[1] : options.words[0];
    try {
        if (options.read) {
            const std::string picture = pictureOfLink(options.words[0]);
            const std::string_view pieces[] = {picture};
            replaceFile(options.words[1], pieces, DeviceNameError::IllegalFunctionCall);
        } else {
            out << pictureLink(pictureBytes(subject), options.base) << "\n";
        }
        return 0;
    } catch (const LinkError& error) {
        errors << "zel link: " << (options.read ? "the link: " : subject + ": ") << error.what() << "\n";
    } catch (const ZelError& error) {
        errors << "zel link: " << subject << ": " << described(error) << "\n";
    }
    return failed;
}
