#include "files/command_line.h"

namespace {
std::string commandLine;
std::optional<std::string> recoveredName;
}  // namespace

void setRecoveredPictureName(std::string name) { recoveredName = std::move(name); }
std::optional<std::string> recoveredPictureName() { return recoveredName; }

void setCommandLineText(std::string text) { commandLine = std::move(text); }

std::string commandLineText()
{
    const auto first = commandLine.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : commandLine.substr(first);
}
