// Load from the menu and from the command line.
#pragma once
#include <string>

void loadPicture();
void loadPictureFromCommandLine();

// The text after the program's name, leading spaces removed; set once by main.
void setCommandLineText(std::string text);
std::string commandLineText();
