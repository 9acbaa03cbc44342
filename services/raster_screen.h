// Drawing primitives on the one screen: lines, boxes, spans, pixels, circles, and the program's
// random sequence. Coordinates are pixels, any value is legal and only on-screen pixels change;
// real coordinates are turned into pixels by roundHalfEven. Colour 0 paints black, anything else
// white. drawCircle raises error 5 for a negative radius and 6 for one of 32,768 or more.
#pragma once
#include <cstdint>

#include "base/screen_geometry.h"

// The byte that paints a whole byte of screen in a plain colour: 0x00 or 0xFF.
constexpr std::uint8_t solidPattern(int colour) { return colour != 0 ? 0xFF : 0x00; }

// The bits of one screen byte that its pixels firstBit .. lastBit (0 .. 7, left to right) cover.
// Every partial-byte write of the raster services masks with it.
constexpr std::uint8_t byteMask(int firstBit, int lastBit)
{
    return static_cast<std::uint8_t>((0xFF >> firstBit) & (0xFF << (7 - lastBit)));
}

// The one span primitive: pixels x1 .. x2 (either order) of row y take bit (7 - x mod 8) of
// pattern. Boxes, fills and brushes all paint through it.
void paintSpan(int x1, int x2, int y, std::uint8_t pattern);

void drawLine(int x1, int y1, int x2, int y2, int colour);
void drawBox(int x1, int y1, int x2, int y2, int colour);
void fillBox(int x1, int y1, int x2, int y2, int colour);
void setPixel(int x, int y, int colour);
int readPixel(int x, int y);  // 0 or 1; -1 off the screen
void drawCircle(int cx, int cy, float radius, int colour);

float randomUnit();            // next value of the 24-bit sequence, 0 <= v < 1
void restartRandomSequence();  // back to the state at program start

// The display shows this screen, every byte of display memory is 0 and the text cursor is home.
void enterGraphicsMode();
void leaveGraphicsMode();
bool inGraphicsMode();  // entered and not left since
// A new run starts in text mode, whatever the previous one left (tests).
void forgetGraphicsMode();
