#include "files/load.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/command_line.h"
#include "files/file_access.h"
#include "files/file_dialogue.h"
#include "files/picture_file.h"
#include "files/png_image.h"
#include "services/image_buffer.h"
#include "services/picture_keeping.h"
#include "services/text_input.h"
#include "services/text_layer.h"
#include "state/app_state.h"

namespace {

constexpr int unreadablePngError = 54;

bool hasPngName(const std::string& path)
{
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

std::string wholeFile(const std::string& path)
{
    return aboutFile(path, [&] {
        ReadableFile file = openForReading(path, DeviceNameError::IllegalFunctionCall);
        std::string bytes;
        std::array<std::uint8_t, 65536> chunk;
        for (std::size_t got; (got = file.read(chunk)) > 0;)
            bytes.append(reinterpret_cast<const char*>(chunk.data()), got);
        return bytes;
    });
}

// A picture an earlier run left unsaved goes by the name it was last loaded or saved under, and
// differs from the blank start it replaces; any other by its own name, the same as its file.
void noteLoaded(const std::string& name)
{
    const std::optional<std::string> recovered = recoveredPictureName(name);
    notePictureStored(name);
    notePictureLoaded(name);
    if (!recovered) return;
    app.pictureName = std::filesystem::path(*recovered).filename().string();
    app.storedPicture = DisplayMemory{};
}

}  // namespace

// The panel goes before the name is looked at, so an empty name leaves the picture as it was.
void loadPicture()
{
    openPromptPanel("LOAD Path & File Name");
    const std::string name = inputValue();
    putImage(0, 0, app.undoBuffer, PutAction::Copy);
    if (name.empty()) return;
    playFileCue();
    readPictureFile(name);
    noteLoaded(name);
}

void loadPictureFromCommandLine()
{
    playFileCue();
    const std::string name = commandLineText();
    readPictureFile(name);
    noteLoaded(name);
}

void loadDroppedFile(const std::string& path)
{
    playFileCue();
    const std::string bytes = wholeFile(path);
    if (!hasPngName(path) && !startsLikePng(bytes)) {
        readPictureFile(path);
        noteLoaded(path);
        return;
    }
    // A PNG is imported as `zel convert` imports it; it has no picture file's name until saved.
    try {
        displayMemory() = decodePng(bytes, Reduction::Threshold);
    } catch (const PngError&) {
        raiseError(unreadablePngError);
    }
}
