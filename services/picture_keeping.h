// Keeping the picture against a crash is the host's: the program tells it when the screen holds
// the picture alone (no crosshair, panel or preview) and which picture was loaded or saved under
// which name. None of these draws anything or fails.
#pragma once
#include <optional>
#include <string>

void offerWholePicture();
void notePictureLoaded(const std::string& name);
void notePictureSaved(const std::string& name);
// Before a load is told of: the name a picture an earlier run left unsaved was last loaded or
// saved under, when `path` is that picture; otherwise nothing.
std::optional<std::string> recoveredPictureName(const std::string& path);
