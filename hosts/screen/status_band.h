// The status text where a window has no title bar (full screen, no window manager): a band along
// the bottom of the output, outside the picture (never in display memory), with the text in the
// program's 8 x 8 glyphs scaled by a whole number, and the picture's 4:3 rectangle fitted above
// it. The text is UTF-8: the dash and the middle dot the status uses become glyphs of their own,
// other characters beyond ASCII a "?"; what does not fit the band's width is cut off. Nothing
// here fails.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/screen/screen_layout.h"

enum class StatusPlace { TitleBar, Band };

struct OutputLayout {
    ScreenLayout picture;
    ScreenLayout band;   // empty with the title bar
    int glyphScale = 0;  // output pixels for one glyph pixel, 0 with the title bar
};

OutputLayout layOutOutput(int outputWidth, int outputHeight, StatusPlace place);

// The glyph codes that show the text, one a character.
std::vector<unsigned char> statusGlyphCodes(std::string_view utf8Text);

using StatusGlyphOf = const std::array<std::uint8_t, 8>& (*)(unsigned char code);

// Paints the band (its background and the text in `ink`) into 32-bit output pixels, `pitch`
// pixels a row; nothing outside the band is touched.
void paintStatusBand(const OutputLayout& layout, std::string_view utf8Text, StatusGlyphOf glyphOf,
                     std::uint32_t background, std::uint32_t ink, std::uint32_t* pixels, int pitch);
