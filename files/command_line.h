// The text after the program's name: set once by main, read by start-up and the command-line
// load. Leading spaces are removed when it is read; letters keep their case.
#pragma once
#include <optional>
#include <string>

void setCommandLineText(std::string text);
std::string commandLineText();

// With --recover, the name the recovered picture was last loaded or saved under ("" when none):
// the command-line load shows the picture under that name, not its kept file's, as unsaved.
void setRecoveredPictureName(std::optional<std::string> name);
std::optional<std::string> recoveredPictureName();
