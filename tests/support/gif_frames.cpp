#include "tests/support/gif_frames.h"

#include <gif_lib.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/picture.h"
#include "tests/support/zel_run.h"

namespace {

struct GifFile {
    GifFileType* file;
    ~GifFile()
    {
        int error = 0;
        if (file) DGifCloseFile(file, &error);
    }
};

}  // namespace

DecodedGif decodeGifWithGiflib(const std::string& path)
{
    int error = 0;
    GifFile gif{DGifOpenFileName(path.c_str(), &error)};
    if (!gif.file) throw std::runtime_error(std::string("giflib cannot open it: ") + GifErrorString(error));
    if (DGifSlurp(gif.file) != GIF_OK)
        throw std::runtime_error(std::string("giflib: ") + GifErrorString(gif.file->Error));
    DecodedGif decoded;
    decoded.width = gif.file->SWidth;
    decoded.height = gif.file->SHeight;
    const ColorMapObject* palette = gif.file->SColorMap;
    if (!palette) throw std::runtime_error("no global palette");
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(decoded.width) * decoded.height, 0);
    for (int i = 0; i < gif.file->ImageCount; ++i) {
        const SavedImage& image = gif.file->SavedImages[i];
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif.file, i, &control);
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE) decoded.loops = true;
        }
        const GifImageDesc& area = image.ImageDesc;
        if (area.Left + area.Width > decoded.width || area.Top + area.Height > decoded.height) {
            throw std::runtime_error("a frame lies outside the image");
        }
        for (int y = 0; y < area.Height; ++y) {
            for (int x = 0; x < area.Width; ++x) {
                const int index = image.RasterBits[y * area.Width + x];
                if (index == control.TransparentColor) continue;
                if (index >= palette->ColorCount) throw std::runtime_error("a pixel outside the palette");
                const GifColorType colour = palette->Colors[index];
                canvas[(area.Top + y) * decoded.width + area.Left + x] = colour.Red > 127 ? 1 : 0;
            }
        }
        decoded.frames.push_back({canvas, control.DelayTime});
    }
    // The loop extension comes before the first frame, where giflib keeps it with the file's.
    for (int e = 0; e < gif.file->ExtensionBlockCount; ++e) {
        if (gif.file->ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) decoded.loops = true;
    }
    return decoded;
}

DecodedGif decodeGifWithPillow(const std::string& path)
{
    const std::string raw = path + ".frames";
    const std::string program = "import sys\n"
                                "from PIL import Image\n"
                                "image = Image.open(sys.argv[1])\n"
                                "out = open(sys.argv[2], 'wb')\n"
                                "print(image.size[0], image.size[1], 1 if 'loop' in image.info else 0)\n"
                                "index = 0\n"
                                "while True:\n"
                                "    image.seek(index)\n"
                                "    print(image.info.get('duration', 0))\n"
                                "    out.write(image.convert('L').tobytes())\n"
                                "    index += 1\n"
                                "    if index >= image.n_frames: break\n";
    const std::string script = path + ".py";
    writeFileBytes(script, program);
    const std::string listing = path + ".txt";
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + path + "' '" + raw + "' > '" + listing + "' 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("Pillow: " + readFileBytes(listing));
    std::istringstream lines(readFileBytes(listing));
    DecodedGif decoded;
    int loops = 0;
    lines >> decoded.width >> decoded.height >> loops;
    decoded.loops = loops != 0;
    const std::string pixels = readFileBytes(raw);
    const std::size_t frameBytes = static_cast<std::size_t>(decoded.width) * decoded.height;
    int duration = 0;
    for (std::size_t at = 0; lines >> duration; at += frameBytes) {
        if (at + frameBytes > pixels.size()) throw std::runtime_error("Pillow gave fewer pixels than frames");
        GifFrame frame{std::vector<std::uint8_t>(frameBytes), duration / 10};
        for (std::size_t i = 0; i < frameBytes; ++i) frame.pixels[i] = static_cast<unsigned char>(pixels[at + i]) > 127;
        decoded.frames.push_back(std::move(frame));
    }
    return decoded;
}

std::vector<std::uint8_t> squarePixelView(const DisplayMemory& memory, int scale)
{
    const int width = screenWidth * scale;
    const int height = 480 * scale;
    std::vector<std::uint8_t> view(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const int viewRow = y / scale;
        const double centre = (viewRow + 0.5) * screenHeight / 480.0;
        const int row = static_cast<int>(std::floor(centre));
        for (int x = 0; x < width; ++x)
            view[y * width + x] = static_cast<std::uint8_t>(pixelOf(memory, x / scale, row));
    }
    return view;
}

std::string firstDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                            int width)
{
    if (actual.size() != expected.size()) {
        return "sizes differ: " + std::to_string(actual.size()) + " against " + std::to_string(expected.size());
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return "pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ") is " +
                   std::to_string(actual[i]) + ", expected " + std::to_string(expected[i]);
        }
    }
    return "";
}

const GifFrame& frameAtTime(const DecodedGif& gif, long hundredths)
{
    long start = 0;
    for (const GifFrame& frame : gif.frames) {
        start += frame.delayHundredths;
        if (hundredths < start) return frame;
    }
    return gif.frames.back();
}
