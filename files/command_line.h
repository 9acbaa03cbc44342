// The text after the program's name: set once by main, read by start-up and the command-line
// load. Leading spaces are removed when it is read; letters keep their case.
#pragma once
#include <string>

void setCommandLineText(std::string text);
std::string commandLineText();
