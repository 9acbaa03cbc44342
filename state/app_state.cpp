#include "state/app_state.h"

#include <filesystem>

#include "base/display_memory.h"
#include "services/mouse.h"
#include "state/crosshair.h"

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): reset by resetAppState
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

void resetAppState()
{
    for (ImageBuffer* buffer : {&app.cursorBackdrop, &app.backdropBuffer, &app.undoBuffer, &app.blockImage,
                                &app.blockBackdrop, &app.blockOverlay})
        eraseBuffer(*buffer);
    app.cursorX = app.cursorY = app.buttons = 0;
    app.cursorSaveX = app.cursorSaveY = 0;
    app.tool = app.ink = app.flow = app.size = 0;
    app.tilePattern.fill(0);
    app.tileRows.fill(0);
    app.lastKey.clear();
    app.toolChosen = false;
    app.pictureName.clear();
    app.storedPicture.fill(0);
    app.storedComparedAtWrite = notComparedYet;
    app.differsFromStored = false;
    app.shownStatus.reset();
    forgetCrosshair();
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
    app.storedPicture = displayMemoryForReading();
    app.storedComparedAtWrite = notComparedYet;
}
