// Load from the menu (a typed name) and from the command line (commandLineText), each with the
// file cue; failures are the numbered errors of the picture file.
#pragma once
#include <string>

void loadPicture();
void loadPictureFromCommandLine();
// A file dropped on the window: a PNG (by its name or its first bytes) is imported with the
// threshold reduction, any other file is read as a picture file. Error 53 for a missing file, 54
// for a PNG that cannot be read, and the picture file's errors.
void loadDroppedFile(const std::string& path);
