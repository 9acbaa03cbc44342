// Reads a PSF console font (version 1 or 2, plain or gzip-compressed) for the build step that
// makes the glyph table: the glyph bitmaps, their size in pixels, and the font's Unicode table
// when it has one. A file that cannot be read or is not a well-formed PSF font raises
// std::runtime_error with a message naming the file and the fault.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PsfFont {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<std::vector<std::uint8_t>> glyphs;  // height * bytesPerRow bytes each, bit 7 leftmost
    std::map<char32_t, int> glyphOfCodePoint;       // single code points; the first glyph listing one
};

PsfFont readPsfFont(const std::string& path);
