#include "services/picture_keeping.h"

#include "base/display_memory.h"
#include "base/host.h"
#include "services/host_link.h"

void offerWholePicture() { host().pictureWhole(displayMemoryForReading()); }

void notePictureLoaded(const std::string& name)
{
    host().pictureStored(name, PictureStore::Loaded, displayMemoryForReading());
}

void notePictureSaved(const std::string& name)
{
    host().pictureStored(name, PictureStore::Saved, displayMemoryForReading());
}

std::optional<std::string> recoveredPictureName(const std::string& path) { return host().recoveredPictureName(path); }
