#include "tools/pixel_editor.h"

#include <algorithm>
#include <string_view>

#include "services/image_buffer.h"
#include "services/keyboard.h"
#include "services/pause.h"
#include "services/raster_screen.h"
#include "services/rounding.h"
#include "services/text_layer.h"
#include "services/tone_player.h"
#include "state/app_state.h"
#include "state/crosshair.h"
#include "tools/blocks.h"

namespace {

constexpr int widestEditableSpan = 320;
constexpr int refusalPauseSteps = 500;
constexpr std::string_view pixelEditorCue = "MB T100 L64 O1 BABABABA";
constexpr int clickFrequencyHz = 500;
constexpr float clickDurationClockTicks = 0.03f;

// The status word sits in text row 25 from column 70: pixels 552 .. 615, 192 .. 199.
constexpr int statusRow = textGridRows;
constexpr int statusColumn = 70;
constexpr int statusRight = 615;
constexpr int statusTop = bottomTextRowTop;

// The enlarged view of a block whose 1:1 copy lies against the right edge of the screen. Cell
// (i, j) stands for copy pixel (640 - spanX + i, j), i < spanX, j < spanY.
struct EditView {
    int spanX;
    int spanY;
    float zoomX;
    float zoomY;

    int copyLeft() const { return 639 - spanX; }
    int copyX(int cellX) const { return 640 - spanX + cellX; }
    int frameRight() const { return 630 - spanX; }

    // A very tall and wide copy reaches into the status word's cells; printing there would put
    // the word's pixels into the block that is read, edited and written back, so the word is
    // left out for such blocks.
    bool statusWordShown() const { return spanY < statusTop || copyLeft() > statusRight; }
};

EditView editViewFor(int spanX, int spanY)
{
    return {spanX, spanY, static_cast<float>(630 - spanX) / static_cast<float>(spanX),
            190.0f / static_cast<float>(spanY)};
}

void fillCell(const EditView& view, int cellX, int cellY, int colour)
{
    const float x = static_cast<float>(cellX) * view.zoomX;
    const float y = static_cast<float>(cellY) * view.zoomY;
    fillBox(roundHalfEven(x), roundHalfEven(y), roundHalfEven(x + view.zoomX), roundHalfEven(y + view.zoomY), colour);
}

void showStatus(const EditView& view, std::string_view word)
{
    if (!view.statusWordShown()) return;
    setTextCursor(statusRow, statusColumn);
    printText(word);
}

void drawEnlargedView(const EditView& view)
{
    showStatus(view, "Working!");
    for (int i = 0; i < view.spanX; ++i) {
        for (int j = 0; j < view.spanY; ++j) {
            if (readPixel(view.copyX(i), j) != 0) {
                fillCell(view, i, j, 1);
                playTone(clickFrequencyHz, clickDurationClockTicks);
            }
        }
    }
    showStatus(view, "Ready!  ");
    drawBox(0, 0, view.frameRight(), 190, 1);
}

int cellUnder(int position, float zoom, int lastCell)
{
    const float offset = static_cast<float>(position) - zoom / 2.0f;
    return std::min(roundHalfEven(offset / zoom), lastCell);
}

// Left presses invert the pixel under the cursor; holding the button paints every cell passed
// over with that colour. The right button alone ends the edit.
void editCells(const EditView& view)
{
    int paintColour = 0;
    while (app.buttons != 2) {
        drawCrosshair();
        int oldX = 0;
        int oldY = 0;
        int oldButtons = 0;
        do {
            oldX = app.cursorX;
            oldY = app.cursorY;
            oldButtons = app.buttons;
            pollCursor();
        } while (app.buttons == 0 && app.cursorX == oldX && app.cursorY == oldY);
        const int cellX = cellUnder(app.cursorX, view.zoomX, view.spanX - 1);
        const int cellY = cellUnder(app.cursorY, view.zoomY, view.spanY - 1);
        removeCrosshair();
        if (app.buttons != oldButtons) paintColour = 1 - readPixel(view.copyX(cellX), cellY);
        if (app.buttons == 1) {
            setPixel(view.copyX(cellX), cellY, paintColour);
            fillCell(view, cellX, cellY, paintColour);
        }
    }
}

void editBlock(const EditView& view)
{
    fillBox(0, 0, 639, 199, 0);
    putImage(view.copyLeft(), 0, app.backdropBuffer, PutAction::Copy);
    drawEnlargedView(view);
    playToneString(pixelEditorCue);
    editCells(view);
    getImage(view.copyLeft(), 0, 639, view.spanY, app.backdropBuffer);
}

}  // namespace

// A block without a column or row to edit (zero width or height, such as a click without a
// drag) is refused silently: the picture comes back unchanged.
void runPixelEditor()
{
    const ScreenRect selection = selectBlock();
    getImage(selection.left, selection.top, selection.right, selection.bottom, app.backdropBuffer);
    const int spanX = selection.right - selection.left;
    const int spanY = selection.bottom - selection.top;
    if (spanX > widestEditableSpan) {
        setTextCursor(12, 30);
        printLine("EDIT BOX TO BIG!");
        pauseSteps(PauseKind::RefusalShown, refusalPauseSteps);
    } else if (spanX > 0 && spanY > 0) {
        editBlock(editViewFor(spanX, spanY));
    }
    putImage(0, 0, app.undoBuffer, PutAction::Copy);
    putImage(selection.left, selection.top, app.backdropBuffer, PutAction::Copy);
}
