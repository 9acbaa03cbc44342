#include "paint/app_state.h"

#include "services/mouse.h"

AppState app;

void pollCursor()
{
    const MouseSample sample = pollMouse();
    app.cursorX = sample.x;
    app.cursorY = sample.y;
    app.buttons = sample.buttons;
}
