// Script pieces and expected pictures for the drawing tools' end-to-end tests: mouse gestures,
// a textured background on which any misplaced put-back or leftover preview shows, expected
// pixels painted onto a copy of a screen, and the table case that compares a run with them.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/display_memory.h"

struct Pixel {
    int x;
    int y;
};

std::string moveTo(int x, int y);
std::string pressAt(int x, int y);  // move there, then the left button goes down
std::string hold(int polls);
inline const std::string release = "up\n";

// A left-button drag: pressed at the first point, moved through the others, released at the last.
std::string dragThrough(const std::vector<Pixel>& points);

// Sprays a dense random texture in white over roughly (20 .. 340, 5 .. 145), leaving the airbrush
// as the current tool. Starts after the title.
std::string texturedBackground();
// The screen that texturedBackground leaves (computed once per test program).
const DisplayMemory& texturedScreen();

DisplayMemory paintedOver(DisplayMemory screen, const std::vector<Pixel>& pixels, int ink);
std::vector<Pixel> boxEdges(int x1, int y1, int x2, int y2);
std::vector<Pixel> boxArea(int x1, int y1, int x2, int y2);

// The pixels the program's own primitives paint, drawn on a scratch screen in this process.
std::vector<Pixel> pixelsOfLine(int x1, int y1, int x2, int y2);
std::vector<Pixel> pixelsOfCircle(int cx, int cy, int radius);

enum class Background { Blank, Textured };

// One gesture of one tool and the pixels it must leave painted in the ink.
struct PaintCase {
    const char* name;
    int tool;
    int ink;
    Background background;
    std::string gesture;
    std::vector<Pixel> painted;
};

void PrintTo(const PaintCase& c, std::ostream* os);

// Runs the case after the title (and the texture) and compares the whole screen with the
// background plus the painted pixels.
::testing::AssertionResult leavesOnlyThePaintedPixels(const PaintCase& c);
