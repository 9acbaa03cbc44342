#include "shell/main_loop.h"

#include "base/display_memory.h"
#include "files/load.h"
#include "services/dropped_files.h"
#include "services/image_buffer.h"
#include "services/keyboard.h"
#include "services/picture_keeping.h"
#include "shell/dispatch.h"
#include "shell/status_line.h"
#include "shell/title.h"
#include "shell/tool_menu.h"
#include "shell/tool_table.h"
#include "state/app_state.h"
#include "state/crosshair.h"

void mainLoop()
{
    for (;;) {
        if (app.lastKey == std::string(1, key::esc)) quitProgram();
        app.lastKey = readKey();
        if (app.lastKey == "U" || app.lastKey == "u") {
            undoLastAction();
            showStatusLine();
        }
        if (app.lastKey == "C" || app.lastKey == "c") {
            removeCrosshair();
            app.tool = wipeTool;
            dispatchTool();
            showStatusLine();
            offerWholePicture();
            drawCrosshair();
        }
        loadDroppedPicture();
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
    showStatusLine();
    offerWholePicture();
    drawCrosshair();
}

void loadDroppedPicture()
{
    const std::string path = takeDroppedFile();
    if (path.empty()) return;
    removeCrosshair();
    getImage(0, 0, screenWidth - 1, screenHeight - 1, app.undoBuffer);
    loadDroppedFile(path);
    showStatusLine();
    offerWholePicture();
    drawCrosshair();
}
