#include "shell/startup.h"

#include <new>
#include <string>

#include "base/display_memory.h"
#include "base/error.h"
#include "files/command_line.h"
#include "files/load.h"
#include "services/console.h"
#include "services/image_buffer.h"
#include "services/mouse.h"
#include "services/picture_keeping.h"
#include "services/raster_screen.h"
#include "shell/main_loop.h"
#include "shell/recovery.h"
#include "shell/status_line.h"
#include "shell/title.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

void setDefaults()
{
    for (int row = 1; row <= 8; ++row) app.tileRows[row] = 170;
    app.cursorX = 320;
    app.cursorY = 100;
    app.buttons = 0;
    app.cursorSaveX = 0;
    app.cursorSaveY = 0;
    app.tool = 1;
    app.ink = 1;
    app.flow = 5;
    app.size = 5;
    app.tilePattern.fill(170);
}

void placeMouse()
{
    setMousePosition(app.cursorX, app.cursorY);
    setMouseVerticalRange(1, 199);
}

// The picture named on the command line; no new snapshot, so undo brings back the blank screen.
void loadCommandLinePicture()
{
    if (commandLineText().empty()) return;
    removeCrosshair();
    loadPictureFromCommandLine();
    showStatusLine();
    drawCrosshair();
}

// The error trap: a failure anywhere below abandons what runs, shows the recovery screen and
// resumes at the top of the main loop. Returns only by ProgramExit.
[[noreturn]] void runTrapped()
{
    bool resuming = false;
    for (;;) {
        int number = 0;
        try {
            if (!resuming) {
                initScreen();
                loadCommandLinePicture();
            }
            mainLoop();
        } catch (const ZelError& failure) {
            number = failure.number();
        } catch (const std::bad_alloc&) {
            number = 7;
        }
        if (!inGraphicsMode()) stopProgram("error " + std::to_string(number) + " before the graphics mode was set");
        resuming = true;
        recoverFromError(number);
    }
}

}  // namespace

void startUp()
{
    try {
        createAppBuffers();
        app.tileRows = {};
        setDefaults();
        placeMouse();
    } catch (const ZelError& failure) {
        stopProgram("error " + std::to_string(failure.number()) + " before the graphics mode was set");
    } catch (const std::bad_alloc&) {
        stopProgram("out of memory before the graphics mode was set");
    }
    runTrapped();
}

void initScreen()
{
    enterGraphicsMode();
    showStatusLine();
    showTitle();
    getImage(0, 0, screenWidth - 1, screenHeight - 1, app.undoBuffer);
    showStatusLine();
    offerWholePicture();
    drawCrosshair();
}

void stopProgram(std::string_view message)
{
    writeConsoleLine("zel: " + std::string(message));
    if (inGraphicsMode()) leaveGraphicsMode();
    throw ProgramExit{1};
}
