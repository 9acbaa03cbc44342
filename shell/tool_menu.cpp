#include "shell/tool_menu.h"

#include "base/display_memory.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "services/text_layer.h"
#include "shell/tool_table.h"
#include "state/app_state.h"

namespace {

constexpr int panelLeft = 450;

void drawPanelOutline() { drawBox(panelLeft, 0, screenWidth - 1, screenHeight - 1, 1); }

void drawToolHighlight(int tool, int colour) { drawBox(452, 8 * tool + 31, 638, 8 * tool + 39, colour); }

void drawInkFrame(int ink, int colour) { drawBox(478 + 55 * ink, 18, 533 + 55 * ink, 32, colour); }

void drawPanel()
{
    fillBox(panelLeft, 0, screenWidth - 1, screenHeight - 1, 0);
    drawPanelOutline();
    drawBox(480, 20, 530, 30, 1);
    fillBox(540, 20, 580, 30, 1);
    setTextCursor(2, 65);
    printLine("Menu...");
    for (int tool = 1; tool <= menuRows; ++tool) {
        setTextCursor(tool + 5, 60);
        // A line end on rows 24 and 25 would scroll the screen.
        if (tool <= menuRows - 2) {
            printLine(toolLabel(tool));
        } else {
            printText(toolLabel(tool));
        }
    }
}

}  // namespace

void runToolMenu()
{
    getImage(panelLeft, 0, screenWidth - 1, screenHeight - 1, app.backdropBuffer);
    drawPanel();
    do {
        pollCursor();
        drawPanelOutline();
        drawToolHighlight(app.tool, 0);
        app.tool = static_cast<std::int16_t>(app.cursorY / 10 + 1);
        app.toolChosen = true;
        drawToolHighlight(app.tool, 1);
        drawInkFrame(app.ink, 0);
        app.ink = app.cursorX < 320 ? 0 : 1;
        drawInkFrame(app.ink, 1);
    } while (app.buttons == 2);
    putImage(panelLeft, 0, app.backdropBuffer, PutAction::Copy);
}
