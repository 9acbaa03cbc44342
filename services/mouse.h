// The mouse driver interface: a register block per call, and the three functions the program
// uses (3 poll, 4 set position, 8 vertical limits). Positions are screen pixels; buttons are
// bits (1 left, 2 right, 4 middle). Nothing here fails.
#pragma once
#include <cstdint>

struct RegisterBlock {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0;
};

struct MouseSample {
    std::int16_t x;
    std::int16_t y;
    std::int16_t buttons;
};

void mouseCall(const RegisterBlock& in, RegisterBlock& out);
MouseSample pollMouse();
void setMousePosition(int x, int y);
void setMouseVerticalRange(int minY, int maxY);
