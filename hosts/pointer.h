// The mouse pointer as a driver keeps it: a position in screen pixels, clamped to columns
// 0 .. 639 and to the vertical limits last set (rows 0 .. 199 at first), and the button bits.
// Nothing here fails: positions off the limits are clamped, reversed limits are swapped.
#pragma once
#include "base/host.h"

class Pointer {
public:
    HostMouse state() const { return {x_, y_, buttons_}; }
    void moveTo(int x, int y);
    void setVerticalRange(int minY, int maxY);
    void press(int buttons) { buttons_ |= buttons; }
    void release(int buttons) { buttons_ &= ~buttons; }
    void setButtons(int buttons) { buttons_ = buttons; }

private:
    int x_ = screenWidth / 2;
    int y_ = screenHeight / 2;
    int buttons_ = 0;
    int minY_ = 0;
    int maxY_ = screenHeight - 1;
};
