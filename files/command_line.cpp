#include "files/command_line.h"

namespace {
std::string commandLine;
}  // namespace

void setCommandLineText(std::string text) { commandLine = std::move(text); }

std::string commandLineText()
{
    const auto first = commandLine.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : commandLine.substr(first);
}
