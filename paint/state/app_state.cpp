#include "paint/state/app_state.h"

#include <filesystem>

#include "services/display_memory.h"
#include "services/mouse.h"

AppState app;

void createAppBuffers()
{
    dimensionBuffer(app.cursorBackdrop, cursorBackdropWords);
    dimensionBuffer(app.backdropBuffer, fullScreenWords);
    dimensionBuffer(app.undoBuffer, fullScreenWords);
    dimensionBuffer(app.blockImage, smallBlockWords);
    dimensionBuffer(app.blockBackdrop, smallBlockWords);
    dimensionBuffer(app.blockOverlay, smallBlockWords);
}

void pollCursor()
{
    const MouseSample sample = pollMouse();
    app.cursorX = sample.x;
    app.cursorY = sample.y;
    app.buttons = sample.buttons;
}

void notePictureStored(const std::string& name)
{
    app.pictureName = std::filesystem::path(name).filename().string();
    if (app.pictureName.empty()) app.pictureName = name;
    app.storedPicture = displayMemory();
}
