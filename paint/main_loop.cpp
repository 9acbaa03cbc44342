#include "paint/main_loop.h"

#include "paint/state/app_state.h"
#include "paint/state/crosshair.h"
#include "paint/dispatch.h"
#include "paint/tool_menu.h"
#include "paint/title.h"
#include "services/keyboard.h"
#include "services/picture_keeping.h"

void mainLoop()
{
    for (;;) {
        if (app.lastKey == std::string(1, key::esc)) quitProgram();
        app.lastKey = readKey();
        if (app.lastKey == "U" || app.lastKey == "u") undoLastAction();
        if (app.lastKey == "C" || app.lastKey == "c") {
            removeCrosshair();
            app.tool = 21;
            dispatchTool();
            offerWholePicture();
            drawCrosshair();
        }
        const std::int16_t previousX = app.cursorX;
        const std::int16_t previousY = app.cursorY;
        pollCursor();
        if (app.buttons != 0 || app.cursorX != previousX || app.cursorY != previousY) handleMouseEvent();
    }
}

void handleMouseEvent()
{
    removeCrosshair();
    if (app.buttons == 2) runToolMenu();
    if (app.buttons == 1) dispatchTool();
    offerWholePicture();
    drawCrosshair();
}
