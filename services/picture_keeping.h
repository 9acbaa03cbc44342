// Keeping the picture against a crash is the host's: the program tells it when the screen holds
// the picture alone (no crosshair, panel or preview) and which picture was loaded or saved under
// which name. None of these draws anything or fails.
#pragma once
#include <string>

void offerWholePicture();
void notePictureLoaded(const std::string& name);
void notePictureSaved(const std::string& name);
