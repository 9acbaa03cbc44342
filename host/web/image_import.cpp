// The page's image import: pixels the browser decoded (8-bit RGBA) reduced to a picture by the
// same fit and reduction as `zel convert`. Built into the site's program, which links the files
// layer; the page calls it between the program's waits.
#include <emscripten.h>

#include <cstdint>

#include "files/image_reduction.h"

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* zelReduceImage(const std::uint8_t* rgba, int width, int height,
                                                                   double pixelAspect, int reduction)
{
    static DisplayMemory picture{};
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.pixelAspect = pixelAspect > 0 ? pixelAspect : 1.0;
    image.samples.assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
    picture = reducedToScreen(image, static_cast<Reduction>(reduction));
    return picture.data();
}
