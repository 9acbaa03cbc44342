#include "tools/tile_editor.h"

#include <algorithm>

#include "services/flood_fill.h"
#include "services/image_buffer.h"
#include "services/keyboard.h"
#include "services/pause.h"
#include "services/raster_screen.h"
#include "services/rounding.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

constexpr int cellWidth = 40;
constexpr int cellHeight = 20;
constexpr int togglePauseSteps = 100;

bool bitSet(int col, int row) { return (app.tileRows[row + 1] >> (7 - col)) & 1; }

void fillCell(int col, int row, int colour)
{
    fillBox(cellWidth * col, cellHeight * row, cellWidth * (col + 1), cellHeight * (row + 1), colour);
}

void outlineCell(int col, int row)
{
    drawBox(cellWidth * col, cellHeight * row, cellWidth * (col + 1), cellHeight * (row + 1), 1);
}

// The preview box, filled with the pattern rebuilt from tileRows.
void drawPreview()
{
    fillBox(400, 50, 600, 80, 0);
    drawBox(400, 50, 600, 80, 1);
    for (int i = 1; i <= 8; ++i) app.tilePattern[i - 1] = static_cast<std::uint8_t>(app.tileRows[i]);
    fillByTile(501, 51, app.tilePattern);
}

// Waits for movement or any button.
void waitForMouseEvent()
{
    int previousX, previousY;
    do {
        previousX = app.cursorX;
        previousY = app.cursorY;
        pollCursor();
    } while (app.cursorX == previousX && app.cursorY == previousY && app.buttons == 0);
}

// The cell under the cursor: the nearest grid line pair, halves to the even cell, capped at 7.
void toggleCellAtCursor()
{
    const int col = std::min(roundHalfEven((app.cursorX - 20) / 40.0f), 7);
    const int row = std::min(roundHalfEven((app.cursorY - 10) / 20.0f), 7);
    app.tileRows[row + 1] ^= static_cast<std::int16_t>(1 << (7 - col));
    if (bitSet(col, row)) {
        fillCell(col, row, 1);
    } else {
        fillCell(col, row, 0);
        outlineCell(col, row);
    }
    playToneString("t50 L64 O1 CC");
    pauseSteps(PauseKind::TileToggled, togglePauseSteps);
}

}  // namespace

void runTileEditor()
{
    fillBox(0, 0, 639, 199, 0);
    drawBox(0, 0, 639, 199, 1);
    for (int col = 0; col < 8; ++col) {
        for (int row = 0; row < 8; ++row) {
            outlineCell(col, row);
            if (bitSet(col, row)) fillCell(col, row, 1);
        }
    }
    drawPreview();
    setTextCursor(2, 50);
    printLine("Tile Edit...");

    while (app.buttons != 2) {
        drawCrosshair();
        waitForMouseEvent();
        drawPreview();
        removeCrosshair();
        if (app.buttons == 1) toggleCellAtCursor();
    }
    putImage(0, 0, app.undoBuffer, PutAction::Copy);
}
