// Any bytes as the console font that the glyph table is made from, plain or gzip-compressed. The
// reader returns a font whose glyphs all have the size its header gives, or refuses the file with
// a std::runtime_error naming it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "services/font/psf_font.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ScratchFile file(data, size);
    const std::string& path = file.path();
    try {
        const PsfFont font = readPsfFont(path);
        fuzzCheck(font.width > 0 && font.height > 0 && !font.glyphs.empty(), "a font without glyphs");
        for (const auto& bitmap : font.glyphs)
            fuzzCheck(bitmap.size() == std::size_t(font.height) * std::size_t(font.bytesPerRow),
                      "a glyph of the wrong size");
        for (const auto& [codePoint, index] : font.glyphOfCodePoint)
            fuzzCheck(index >= 0 && std::size_t(index) < font.glyphs.size(), "a code point mapped past the glyphs");
    } catch (const std::runtime_error& refused) {
        fuzzCheck(std::string(refused.what()).rfind(path + ": ", 0) == 0, "a refusal that does not name the font");
    }
    return 0;
}
