#include "files/command_line.h"

namespace {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetFiles
std::string commandLine;
}  // namespace

void setCommandLineText(std::string text) { commandLine = std::move(text); }

std::string commandLineText()
{
    const auto first = commandLine.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : commandLine.substr(first);
}
