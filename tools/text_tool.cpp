#include "tools/text_tool.h"

#include <string>
#include <string_view>

#include "services/image_buffer.h"
#include "services/keyboard.h"
#include "services/raster_screen.h"
#include "services/rounding.h"
#include "services/text_input.h"
#include "services/text_layer.h"
#include "state/app_state.h"

namespace {

// The prompt strip is (0, 0)-(639, 20), but a long typed line runs on into text rows 3 to 5, so
// the save-under reaches the last pixel row the line editor can write to.
constexpr int stripBottom = 20;
constexpr int typingBottom = 39;

// Each character is printed into the bottom-left cell and read back from there.
constexpr int scratchRow = textGridRows;
constexpr int scratchTop = bottomTextRowTop;

enum class Slant { Upright, Italic };

std::string askForText()
{
    getImage(0, 0, 639, typingBottom, app.backdropBuffer);
    fillBox(0, 0, 639, stripBottom, 0);
    drawBox(0, 0, 639, stripBottom, 1);
    setTextCursor(2, 2);
    printText("Text ?");
    return inputLine();
}

Slant askForSlant()
{
    setTextCursor(2, 2);
    printText("Italics ? [Y]/[N]");
    printLine(std::string(60, ' '));
    for (;;) {
        const std::string key = readKey();
        if (key == "Y" || key == "y") return Slant::Italic;
        if (key == "N" || key == "n") return Slant::Upright;
    }
}

// One font pixel as a size x size box; slanted rows move right by (7 - row) x size / 3, each box
// edge rounded on its own.
void drawFontPixel(int left, int top, int fontColumn, int fontRow, Slant slant)
{
    const int size = app.size;
    const int y1 = top + size * fontRow;
    const int y2 = top + size * (fontRow + 1) - 1;
    if (slant == Slant::Upright) {
        fillBox(left + size * fontColumn, y1, left + size * (fontColumn + 1) - 1, y2, app.ink);
        return;
    }
    const float shift = static_cast<float>((7 - fontRow) * size) / 3.0f;
    const int x1 = roundHalfEven(static_cast<float>(left + size * fontColumn) + shift);
    const int x2 = roundHalfEven(static_cast<float>(left) + shift + static_cast<float>(size * (fontColumn + 1) - 1));
    fillBox(x1, y1, x2, y2, app.ink);
}

void drawCharacter(char character, int left, int top, Slant slant)
{
    setTextCursor(scratchRow, 1);
    printText(std::string_view(&character, 1));
    for (int fontRow = 0; fontRow < 8; ++fontRow) {
        for (int fontColumn = 0; fontColumn < 8; ++fontColumn) {
            if (readPixel(fontColumn, scratchTop + fontRow) != 0) drawFontPixel(left, top, fontColumn, fontRow, slant);
        }
    }
}

}  // namespace

void runTextTool()
{
    int textX = app.cursorX;
    int textY = app.cursorY;
    if (app.cursorY > 190 && app.cursorX < 20) return;

    const std::string text = askForText();
    const Slant slant = askForSlant();
    putImage(0, 0, app.backdropBuffer, PutAction::Copy);

    getImage(0, 190, 20, 199, app.backdropBuffer);
    textY -= 8 * app.size;
    for (const char character : text) {
        drawCharacter(character, textX, textY, slant);
        textX += 8 * app.size;
    }
    putImage(0, 190, app.backdropBuffer, PutAction::Copy);
}
