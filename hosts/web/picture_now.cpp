// The picture as it is now, for the page's "Copy link": the screen without the crosshair. Built
// into the site's program; the page calls it between the program's waits.
#include <emscripten.h>

#include <cstdint>

#include "state/crosshair.h"

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* zelPictureNow()
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: written whole by each call
    static DisplayMemory picture{};
    picture = screenWithoutCrosshair();
    return picture.data();
}
