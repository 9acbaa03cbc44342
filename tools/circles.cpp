#include "tools/circles.h"

#include <algorithm>
#include <cmath>

#include "base/display_memory.h"
#include "services/image_buffer.h"
#include "services/raster_screen.h"
#include "services/rounding.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

// The pixel aspect of the display: a circle's vertical semi-axis is its radius over 2.3.
constexpr float aspect = 2.3f;
constexpr float aspectSquared = 5.29f;

enum class FinalShape { Outline, Filled };

// The guide's bounding rectangle: half-width r, half-height r / 2.3 rounded.
ScreenRect guideOf(int cx, int cy, int r)
{
    const float t = static_cast<float>(r) / aspect;
    return {cx - r, roundHalfEven(static_cast<float>(cy) - t), cx + r, roundHalfEven(static_cast<float>(cy) + t)};
}

ScreenRect clampedToScreen(ScreenRect r)
{
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, screenWidth - 1),
            std::min(r.bottom, screenHeight - 1)};
}

// The bounding rectangle and both diameters, always white and never clamped.
void drawGuide(ScreenRect guide, int cx, int cy)
{
    drawBox(guide.left, guide.top, guide.right, guide.bottom, 1);
    drawLine(cx, guide.top, cx, guide.bottom, 1);
    drawLine(guide.left, cy, guide.right, cy, 1);
}

// Horizontal lines from the bottom row upwards over an ellipse a little taller than the outline.
void fillEllipse(int cx, int cy, int r, int colour)
{
    const float centreY = static_cast<float>(cy);
    const float t = static_cast<float>(r) / aspect;
    const float low = centreY - t;
    const float radiusSquaredOverAspect = static_cast<float>(r * r) / aspectSquared;
    for (float y = centreY + t; y >= low; y -= 1.0f) {
        const float dy = y - centreY;
        const float h = aspect * std::sqrt(std::fabs(radiusSquaredOverAspect - dy * dy));
        const int row = roundHalfEven(y);
        drawLine(roundHalfEven(static_cast<float>(cx) - h), row, roundHalfEven(static_cast<float>(cx) + h), row,
                 colour);
    }
}

void circleDrag(FinalShape finalShape)
{
    const int cx = app.cursorX;
    const int cy = app.cursorY;
    int r = 0;
    while (app.buttons != 0) {
        const ScreenRect guide = guideOf(cx, cy, r);
        const ScreenRect saved = clampedToScreen(guide);
        getImage(saved.left, saved.top, saved.right, saved.bottom, app.backdropBuffer);
        drawGuide(guide, cx, cy);
        drawCrosshair();
        for (;;) {
            const int restX = app.cursorX;
            const int restY = app.cursorY;
            pollCursor();
            if (app.buttons == 0 || app.cursorX != restX || app.cursorY != restY) break;
            drawCircle(cx, cy, static_cast<float>(r), app.ink);
        }
        if (app.cursorX > cx) r = app.cursorX - cx;
        // The circle may lie over the crosshair: the crosshair goes first, then the saved
        // rectangle, which holds the whole guide and the whole circle, covers both.
        removeCrosshair();
        putImage(saved.left, saved.top, app.backdropBuffer, PutAction::Copy);
    }
    if (finalShape == FinalShape::Outline) {
        drawCircle(cx, cy, static_cast<float>(r), app.ink);
    } else {
        fillEllipse(cx, cy, r, app.ink);
    }
}

}  // namespace

void circleTool() { circleDrag(FinalShape::Outline); }

void filledCircleTool() { circleDrag(FinalShape::Filled); }
