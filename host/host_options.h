// What the command line asks of every host, whichever one runs the program, and the program's
// 8 x 8 glyphs for a host that draws text of its own (a window's questions).
#pragma once
#include <array>
#include <cstdint>
#include <string>

using GlyphRows = std::array<std::uint8_t, 8>;  // eight rows, bit 7 leftmost, set bits white
using GlyphOf = const GlyphRows& (*)(unsigned char code);

struct HostOptions {
    std::string toneLogPath;    // empty: no tone log
    GlyphOf glyphOf = nullptr;  // none: the host's questions show their boxes without text
};
