#include "services/text_layer.h"

#include <cstring>
#include <string>

#include "base/display_memory.h"
#include "base/error.h"

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): reset by resetServices
int cursorRow = 1;
int cursorColumn = 1;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Pixel rows 8 .. 191 move up to 0 .. 183 and 184 .. 191 turn black. Rows are interleaved in two
// banks, so each pixel row is copied on its own.
void scrollTextWindow()
{
    DisplayMemory& memory = displayMemory();
    const int lastPixelRow = scrollingRows * 8 - 1;
    for (int y = 0; y + 8 <= lastPixelRow; ++y)
        std::memcpy(&memory[std::size_t(rowOffset(y))], &memory[std::size_t(rowOffset(y + 8))], bytesPerRow);
    for (int y = lastPixelRow - 7; y <= lastPixelRow; ++y)
        std::memset(&memory[std::size_t(rowOffset(y))], 0, bytesPerRow);
}

// Glyph row k is the byte of pixel row 8 (row - 1) + k, byte column column - 1.
void drawGlyphCell(int row, int column, const Glyph& rows)
{
    DisplayMemory& memory = displayMemory();
    for (int k = 0; k < 8; ++k) memory[std::size_t(rowOffset(8 * (row - 1) + k) + column - 1)] = rows[std::size_t(k)];
}

void lineEnd()
{
    if (cursorRow < scrollingRows) {
        ++cursorRow;
    } else {
        scrollTextWindow();
        cursorRow = scrollingRows;
    }
    cursorColumn = 1;
}

void printCharacter(unsigned char code)
{
    if (cursorColumn > textGridColumns) lineEnd();
    drawGlyphCell(cursorRow, cursorColumn, glyph(code));
    ++cursorColumn;
}

}  // namespace

void homeTextCursor()
{
    cursorRow = 1;
    cursorColumn = 1;
}

void setTextCursor(int row, int column)
{
    if (row < 1 || row > 25 || column < 1 || column > 80) raiseError(5);
    cursorRow = row;
    cursorColumn = column;
}

int textCursorRow() { return cursorRow; }
int textCursorColumn() { return cursorColumn; }

void printText(std::string_view text)
{
    if (int(text.size()) > textGridColumns + 1 - cursorColumn && cursorColumn != 1) lineEnd();
    for (char c : text) printCharacter(static_cast<unsigned char>(c));
}

void printLine(std::string_view text)
{
    printText(text);
    lineEnd();
}

void printNumberLine(int number)
{
    std::string text = number < 0 ? "-" : " ";
    text += std::to_string(number < 0 ? -static_cast<long>(number) : number);
    text += ' ';
    printLine(text);
}
