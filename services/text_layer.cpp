#include "services/text_layer.h"

#include "services/error.h"

namespace {

int cursorRow = 1;
int cursorColumn = 1;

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
