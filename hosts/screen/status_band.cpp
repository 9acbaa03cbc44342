#include "hosts/screen/status_band.h"

#include <algorithm>

namespace {

// A glyph row of text and a glyph row of space above and below it.
constexpr int bandGlyphRows = 10;
// Output pixels for one glyph pixel: one more for every 400 rows of output, as long as a status of
// 90 characters fits the width.
constexpr int fittingCharacters = 90;
int glyphScaleFor(int outputWidth, int outputHeight)
{
    return std::max(1, std::min(outputHeight / 400, outputWidth / (8 * fittingCharacters)));
}

constexpr unsigned char dashCode = '-';
constexpr unsigned char middleDotCode = 0xFA;
constexpr unsigned char unknownCode = '?';

}  // namespace

OutputLayout layOutOutput(int outputWidth, int outputHeight, StatusPlace place)
{
    OutputLayout layout;
    if (place == StatusPlace::TitleBar || outputWidth <= 0 || outputHeight <= 0) {
        layout.picture = fitScreen(outputWidth, outputHeight);
        return layout;
    }
    layout.glyphScale = glyphScaleFor(outputWidth, outputHeight);
    const int bandHeight = std::min(outputHeight, bandGlyphRows * layout.glyphScale);
    layout.band = {0, outputHeight - bandHeight, outputWidth, bandHeight};
    layout.picture = fitScreen(outputWidth, outputHeight - bandHeight);
    return layout;
}

std::vector<unsigned char> statusGlyphCodes(std::string_view utf8Text)
{
    std::vector<unsigned char> codes;
    for (std::size_t at = 0; at < utf8Text.size();) {
        const auto lead = static_cast<unsigned char>(utf8Text[at]);
        if (lead < 0x80) {
            codes.push_back(lead >= ' ' && lead < 0x7f ? lead : unknownCode);
            ++at;
            continue;
        }
        std::size_t length = 1;
        while (at + length < utf8Text.size() && (static_cast<unsigned char>(utf8Text[at + length]) & 0xC0) == 0x80)
            ++length;
        const std::string_view character = utf8Text.substr(at, length);
        if (character == "\u2014" || character == "\u2013") codes.push_back(dashCode);
        else if (character == "\u00b7") codes.push_back(middleDotCode);
        else codes.push_back(unknownCode);
        at += length;
    }
    return codes;
}

void paintStatusBand(const OutputLayout& layout, std::string_view utf8Text, StatusGlyphOf glyphOf,
                     std::uint32_t background, std::uint32_t ink, std::uint32_t* pixels, int pitch)
{
    const ScreenLayout& band = layout.band;
    if (band.width <= 0 || band.height <= 0) return;
    for (int y = band.top; y < band.top + band.height; ++y)
        std::fill_n(pixels + static_cast<std::ptrdiff_t>(y) * pitch + band.left, band.width, background);
    if (!glyphOf) return;
    const int scale = layout.glyphScale;
    const int top = band.top + scale;
    int left = band.left + 8 * scale;
    for (const unsigned char code : statusGlyphCodes(utf8Text)) {
        if (left + 8 * scale > band.left + band.width) break;
        const std::array<std::uint8_t, 8>& rows = glyphOf(code);
        for (int row = 0; row < 8 && top + (row + 1) * scale <= band.top + band.height; ++row)
            for (int column = 0; column < 8; ++column) {
                if (!(rows[static_cast<std::size_t>(row)] & (0x80 >> column))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    std::fill_n(pixels + static_cast<std::ptrdiff_t>(top + row * scale + dy) * pitch + left +
                                    column * scale,
                                scale, ink);
            }
        left += 8 * scale;
    }
}
