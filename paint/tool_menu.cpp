#include "paint/tool_menu.h"

#include <array>
#include <string_view>

#include "paint/state/app_state.h"
#include "services/display_memory.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "services/text_layer.h"

namespace {

constexpr int panelLeft = 450;

// Tool n's label is entry n - 1, printed on text row n + 5 from column 60.
constexpr std::array<std::string_view, 20> toolLabels{
    " 1. Box",
    " 2. Filled Box",
    " 3. Line",
    " 4. Horizontal Line",
    " 5. Airbrush",
    " 6. Free-Hand Draw",
    " 7. CUT Blit (BLK)",
    " 8. COPY Blit (OR)",
    " 9. Circle",
    "10. Filled Circle",
    "11. Verticle Line",
    "12. Text",
    "13. Adj.Size & Flow",
    "14. Colour Fill",
    "15. Tile Fill",
    "16. Edit Tile",
    "17. Hair-Line Draw",
    "18. Pixel Edit",
    "19. Load",
    "20. Save",
};

}  // namespace

std::string_view toolLabel(int tool)
{
    if (tool < 1 || tool > static_cast<int>(toolLabels.size())) return {};
    return toolLabels[static_cast<std::size_t>(tool - 1)];
}

namespace {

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
    for (int tool = 1; tool <= 20; ++tool) {
        setTextCursor(tool + 5, 60);
        // A line end on rows 24 and 25 would scroll the screen.
        if (tool <= 18) {
            printLine(toolLabels[tool - 1]);
        } else {
            printText(toolLabels[tool - 1]);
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
