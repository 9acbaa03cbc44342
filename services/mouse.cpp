#include "services/mouse.h"

#include "base/host.h"
#include "services/host_link.h"

namespace {

std::uint16_t word(int value) { return static_cast<std::uint16_t>(value); }
int signedWord(std::uint16_t value) { return static_cast<std::int16_t>(value); }

}  // namespace

// The driver answers function 3 with BX = buttons, CX = x, DX = y; functions 4 and 8 take their
// arguments in CX and DX. Other registers come back as they went in.
void mouseCall(const RegisterBlock& in, RegisterBlock& out)
{
    out = in;
    switch (in.ax) {
    case 3: {
        const HostMouse mouse = host().readMouse();
        out.bx = word(mouse.buttons);
        out.cx = word(mouse.x);
        out.dx = word(mouse.y);
        break;
    }
    case 4: host().setMousePosition(signedWord(in.cx), signedWord(in.dx)); break;
    case 8: host().setMouseVerticalRange(signedWord(in.cx), signedWord(in.dx)); break;
    default: break;
    }
}

MouseSample pollMouse()
{
    RegisterBlock in, out;
    in.ax = 3;
    mouseCall(in, out);
    return {static_cast<std::int16_t>(out.cx), static_cast<std::int16_t>(out.dx), static_cast<std::int16_t>(out.bx)};
}

void setMousePosition(int x, int y)
{
    RegisterBlock in, out;
    in.ax = 4;
    in.cx = word(x);
    in.dx = word(y);
    mouseCall(in, out);
}

void setMouseVerticalRange(int minY, int maxY)
{
    RegisterBlock in, out;
    in.ax = 8;
    in.cx = word(minY);
    in.dx = word(maxY);
    mouseCall(in, out);
}
