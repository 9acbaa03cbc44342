// The text after the program's name: set once by main, read by start-up and the command-line
// load. Leading spaces are removed when it is read; letters keep their case. With zel --recover
// the text names a picture an earlier run left unsaved, and main sets the name that picture was
// last loaded or saved under ("" when none): the load shows that name, marked unsaved.
#pragma once
#include <optional>
#include <string>

void setCommandLineText(std::string text);
std::string commandLineText();

void setRecoveredPictureName(std::string name);
std::optional<std::string> recoveredPictureName();  // nothing unless the text is a recovery
