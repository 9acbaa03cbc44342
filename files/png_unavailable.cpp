// PNG images in a build without a PNG library (the browser and Node builds): a PNG is still
// recognised by its signature, but encoding and decoding fail with one line saying why.
#include "files/png_image.h"

namespace {

constexpr std::string_view pngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr const char* unavailable = "this build of zel reads and writes no PNG images";

}  // namespace

bool startsLikePng(std::string_view bytes) { return bytes.substr(0, pngSignature.size()) == pngSignature; }

std::string encodePng(const DisplayMemory&, PngLayout, ScreenRect) { throw PngError(unavailable); }

DisplayMemory decodePng(std::string_view, Reduction) { throw PngError(unavailable); }

DisplayMemory decodePngFile(int, Reduction) { throw PngError(unavailable); }
