// The page's image import: pixels the browser decoded (8-bit RGBA) reduced to a picture by the
// same fit and reduction as `zel convert`. Built into the site's program, which links the files
// layer; the page calls it between the program's waits.
#include <emscripten.h>

#include <cstdint>

#include "files/image_reduction.h"

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* zelReduceImage(const std::uint8_t* rgba, int width, int height,
                                                                   double pixelAspect, int reduction)
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): kept: written whole by each call
    static DisplayMemory picture{};
    picture.fill(0);
    if (width <= 0 || height <= 0) return picture.data();
    ImageLayout image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.pixelAspect = pixelAspect > 0 ? pixelAspect : 1.0;
    image.rowBytes = static_cast<std::size_t>(width) * 4;
    FittedScreen fitted(image);
    for (int y = 0; y < height; ++y) fitted.takeRow(y, rgba + image.rowBytes * static_cast<std::size_t>(y));
    picture = reduced(fitted.screen(), static_cast<Reduction>(reduction));
    return picture.data();
}
