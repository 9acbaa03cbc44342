// Load from the menu (a typed name) and from the command line (commandLineText), each with the
// file cue; failures are the numbered errors of the picture file.
#pragma once

void loadPicture();
void loadPictureFromCommandLine();
