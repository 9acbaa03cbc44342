// Any bytes as a PNG to import, the first byte choosing the reduction to black and white. The
// import returns a screen with blank unseen tails or refuses the file with a PngError; a screen
// it returns comes back pixel for pixel when exported and imported again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/display_memory.h"
#include "files/png_image.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool tailsBlank(const DisplayMemory& memory)
{
    const auto blank = [](std::uint8_t byte) { return byte == 0; };
    return std::all_of(memory.begin() + 8000, memory.begin() + bankBytes, blank) &&
           std::all_of(memory.begin() + bankBytes + 8000, memory.end(), blank);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    constexpr Reduction reductions[] = {Reduction::Threshold, Reduction::Ordered, Reduction::Diffusion};
    const Reduction reduction = reductions[data[0] % 3];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const DisplayMemory screen = decodePng(bytes, reduction);
        fuzzCheck(tailsBlank(screen), "an imported picture with bytes in the unseen tails");
        const DisplayMemory again = decodePng(encodePng(screen, PngLayout::ScreenPixels), Reduction::Threshold);
        fuzzCheck(again == screen, "an imported picture that does not survive export and import");
    } catch (const PngError&) {
    }
    return 0;
}
