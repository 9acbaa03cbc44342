#include "tools/airbrush.h"

#include <algorithm>

#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "services/rounding.h"
#include "services/text_layer.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

constexpr std::int16_t highestSetting = 10;

// One dot: four values of the shared sequence, each displacement the difference of two.
void sprayDot()
{
    const float u1 = randomUnit();
    const float u2 = randomUnit();
    const float u3 = randomUnit();
    const float u4 = randomUnit();
    const float across = static_cast<float>(3 * app.size);
    const float upDown = static_cast<float>(2 * app.size);
    const float x = static_cast<float>(app.cursorX) - u1 * across + u2 * across;
    const float y = static_cast<float>(app.cursorY) + (u3 * upDown - u4 * upDown);
    setPixel(roundHalfEven(x), roundHalfEven(y), app.ink);
}

// Higher on the screen gives a larger size, further right a larger flow.
std::int16_t sizeForRow(int y)
{
    const int size = roundHalfEven(static_cast<float>(200 - y) / 20.0f + 1.0f);
    return static_cast<std::int16_t>(std::min<int>(size, highestSetting));
}

std::int16_t flowForColumn(int x)
{
    const int flow = roundHalfEven(static_cast<float>(x) / 64.0f + 1.0f);
    return static_cast<std::int16_t>(std::min<int>(flow, highestSetting));
}

void drawLevels(int colour)
{
    fillBox(10, 110, 30, 110 - 10 * app.size, colour);
    fillBox(10, 140, 10 + 20 * app.flow, 150, colour);
}

void waitForMovement()
{
    for (;;) {
        const int restX = app.cursorX;
        const int restY = app.cursorY;
        pollCursor();
        if (app.cursorX != restX || app.cursorY != restY) return;
    }
}

}  // namespace

void airbrushTool()
{
    while (app.buttons != 0) {
        drawCrosshair();
        pollCursor();
        removeCrosshair();
        for (int dot = 1; dot <= app.flow; ++dot) sprayDot();
    }
}

void sizeFlowPanel()
{
    getImage(0, 0, 300, 199, app.backdropBuffer);
    fillBox(0, 0, 300, 199, 0);
    drawBox(0, 0, 300, 199, 1);
    setTextCursor(2, 5);
    printLine("Size");
    setTextCursor(16, 3);
    printLine("Flow Level...");
    while (app.buttons != 0) {
        drawBox(10, 10, 30, 110, 1);
        drawBox(10, 140, 210, 150, 1);
        // Only movement ends the wait, so after a release without movement the panel stays
        // until the next movement sets both values once more.
        waitForMovement();
        drawLevels(0);
        app.size = sizeForRow(app.cursorY);
        app.flow = flowForColumn(app.cursorX);
        drawLevels(1);
    }
    putImage(0, 0, app.backdropBuffer, PutAction::Copy);
}
