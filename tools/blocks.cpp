#include "tools/blocks.h"

#include <algorithm>
#include <cstdint>

#include "services/image_buffer.h"
#include "services/keyboard.h"
#include "services/pause.h"
#include "services/raster_screen.h"
#include "services/rounding.h"
#include "state/app_state.h"
#include "state/crosshair.h"

namespace {

enum class Stamping { Opaque, Transparent };

constexpr int cutEndPauseSteps = 1000;
constexpr int copyEndPauseSteps = 500;

// The centre may go no further right or down than leaves room for the backdrop, which is one
// pixel larger than the block.
constexpr float rightmostEdge = 637.0f;
constexpr float lowestEdge = 197.0f;

// A picked-up block: half its spans, by which its top-left lies left of and above its centre
// (real numbers, halves when a span is odd), and how it is drawn.
struct CarriedBlock {
    float halfX;
    float halfY;
    Stamping stamping;
};

CarriedBlock carriedBlock(const ScreenRect& selection, Stamping stamping)
{
    return {static_cast<float>(selection.right - selection.left) / 2.0f,
            static_cast<float>(selection.bottom - selection.top) / 2.0f, stamping};
}

std::int16_t toCoordinate(float value) { return static_cast<std::int16_t>(roundHalfEven(value)); }

void clampCentre(const CarriedBlock& block)
{
    if (app.cursorX + block.halfX > rightmostEdge) app.cursorX = toCoordinate(rightmostEdge - block.halfX);
    if (app.cursorX - block.halfX < 0.0f) app.cursorX = toCoordinate(block.halfX + 1.0f);
    if (app.cursorY + block.halfY > lowestEdge) app.cursorY = toCoordinate(lowestEdge - block.halfY);
    if (app.cursorY - block.halfY < 0.0f) app.cursorY = toCoordinate(block.halfY + 1.0f);
}

int blockLeft(const CarriedBlock& block, int centreX) { return roundHalfEven(centreX - block.halfX); }
int blockTop(const CarriedBlock& block, int centreY) { return roundHalfEven(centreY - block.halfY); }

void drawBlockAt(const CarriedBlock& block, int centreX, int centreY)
{
    const int x = blockLeft(block, centreX);
    const int y = blockTop(block, centreY);
    if (block.stamping == Stamping::Opaque) {
        putImage(x, y, app.blockImage, PutAction::Copy);
    } else {
        putImage(x, y, app.blockImage, PutAction::And);
        putImage(x, y, app.blockOverlay, PutAction::Or);
    }
}

void captureBackdropAt(const CarriedBlock& block, int centreX, int centreY)
{
    getImage(blockLeft(block, centreX), blockTop(block, centreY), roundHalfEven(centreX + block.halfX + 1.0f),
             roundHalfEven(centreY + block.halfY + 1.0f), app.blockBackdrop);
}

// Follows the mouse until the right button alone is pressed; every other button stamps.
void placeBlock(const CarriedBlock& block)
{
    for (;;) {
        clampCentre(block);
        while (app.buttons == 0) {
            captureBackdropAt(block, app.cursorX, app.cursorY);
            drawBlockAt(block, app.cursorX, app.cursorY);
            int oldX = 0;
            int oldY = 0;
            do {
                oldX = app.cursorX;
                oldY = app.cursorY;
                pollCursor();
                clampCentre(block);
            } while (app.cursorX == oldX && app.cursorY == oldY && app.buttons == 0);
            putImage(blockLeft(block, oldX), blockTop(block, oldY), app.blockBackdrop, PutAction::Copy);
            if (app.buttons == 2) return;
        }
        drawBlockAt(block, app.cursorX, app.cursorY);
        app.buttons = 0;
    }
}

void pickUpOpaque(const ScreenRect& selection)
{
    redimensionBuffer(app.blockImage, fullScreenWords);
    redimensionBuffer(app.blockBackdrop, fullScreenWords);
    getImage(selection.left, selection.top, selection.right, selection.bottom, app.blockImage);
    putImage(selection.left, selection.top, app.blockImage, PutAction::Xor);
}

// blockOverlay gets the block and blockImage its inverse; the screen is left as it was.
void pickUpTransparent(const ScreenRect& selection)
{
    redimensionBuffer(app.blockImage, fullScreenWords);
    redimensionBuffer(app.blockBackdrop, fullScreenWords);
    redimensionBuffer(app.blockOverlay, fullScreenWords);
    getImage(selection.left, selection.top, selection.right, selection.bottom, app.blockImage);
    getImage(selection.left, selection.top, selection.right, selection.bottom, app.blockOverlay);
    putImage(selection.left, selection.top, app.blockImage, PutAction::InvertedCopy);
    getImage(selection.left, selection.top, selection.right, selection.bottom, app.blockImage);
    putImage(selection.left, selection.top, app.blockImage, PutAction::InvertedCopy);
}

void releaseBlockBuffers(Stamping stamping)
{
    app.buttons = 0;
    pauseSteps(PauseKind::BlockStamped, stamping == Stamping::Opaque ? cutEndPauseSteps : copyEndPauseSteps);
    eraseBuffer(app.blockBackdrop);
    if (stamping == Stamping::Transparent) eraseBuffer(app.blockOverlay);
    eraseBuffer(app.blockImage);
}

}  // namespace

ScreenRect selectBlock()
{
    const int anchorX = app.cursorX;
    const int anchorY = app.cursorY;
    ScreenRect selection{anchorX, anchorY, anchorX, anchorY};
    while (app.buttons != 0) {
        getImage(anchorX, anchorY, app.cursorX, app.cursorY, app.backdropBuffer);
        drawBox(anchorX, anchorY, app.cursorX, app.cursorY, 1);
        drawCrosshair();
        const int cornerX = app.cursorX;
        const int cornerY = app.cursorY;
        pollCursor();
        selection = {std::min(cornerX, anchorX), std::min(cornerY, anchorY), std::max(cornerX, anchorX),
                     std::max(cornerY, anchorY)};
        removeCrosshair();
        putImage(selection.left, selection.top, app.backdropBuffer, PutAction::Copy);
    }
    return selection;
}

void runCutBlit()
{
    const ScreenRect selection = selectBlock();
    pickUpOpaque(selection);
    placeBlock(carriedBlock(selection, Stamping::Opaque));
    releaseBlockBuffers(Stamping::Opaque);
}

void runCopyBlit()
{
    const ScreenRect selection = selectBlock();
    pickUpTransparent(selection);
    placeBlock(carriedBlock(selection, Stamping::Transparent));
    releaseBlockBuffers(Stamping::Transparent);
}
